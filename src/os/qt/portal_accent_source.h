#pragma once

#include "os/accent.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace tindrel::os {

// The accent colour on Linux: the desktop portal's `org.freedesktop.appearance accent-color` where the portal gives a
// colour in range, otherwise the application palette's highlight colour.
// Readings never wait for the bus: they answer the portal's last colour (the palette's until there is one) and,
// when that may be out of date, have the portal asked in the background. Its answer is kept whenever it comes,
// until the portal says the setting changed or the portal comes or goes, so the watcher's regular reading costs
// no bus traffic.
class PortalAccentSource final : public QObject, public AccentColorSource {
    Q_OBJECT

public:
    // How long one question to the portal may stay open; a portal that has not answered by then is asked again
    // by the next reading, and its colour stays what it was.
    static constexpr std::chrono::seconds PORTAL_ANSWER_TIMEOUT { 25 };

    // Create on the main thread once a QGuiApplication exists; `read` may then be called from any thread.
    // The portal is asked at once; its answer arrives through the main thread's event loop.
    explicit PortalAccentSource(QDBusConnection connection);

    static std::shared_ptr<PortalAccentSource> on_session_bus();

    AccentComponents read() override;
    // Counted once the portal's answer is kept: a change signal, the portal coming or going, a new palette, an
    // answer that changed the colour.
    std::optional<uint64_t> noticed_changes() override;
    void wait_for_change_after(uint64_t seen) override;

    // The portal's last colour, or nothing while none is known or the portal has no valid colour.
    std::optional<AccentComponents> read_portal();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void setting_changed(QDBusMessage const& message);

private:
    // Main thread only.
    void ask_portal(char const* method);
    void take_answer(uint64_t generation, char const* method, QDBusMessage const& reply);
    void forget_portal_answer();
    // With m_mutex held: claims the one question on its way, if none is.
    bool claim_question();
    void count_change(); // with m_mutex held
    void remember_palette_highlight();

    QDBusConnection m_connection;
    std::mutex m_mutex;
    AccentComponents m_palette_highlight;
    // The portal's last colour; nothing when it has none or none is known.
    std::optional<AccentComponents> m_portal_colour;
    // The portal's answer is kept and nothing has said it changed since.
    bool m_answer_current { false };
    bool m_asking { false };
    // Counts the reasons to ask again, so an answer that was on its way when one came is not taken as current.
    uint64_t m_portal_generation { 0 };
    uint64_t m_noticed_changes { 0 };
    std::condition_variable m_changed;
};

} // namespace tindrel::os
