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

namespace tindrel::framework {

// The accent colour on Linux: the desktop portal's `org.freedesktop.appearance accent-color` where a portal
// answers in time with a colour in range, otherwise the application palette's highlight colour.
// The portal's answer is kept until the portal says the setting changed or the portal comes or goes, so
// the watcher's regular reading costs no bus traffic.
class PortalAccentSource final : public QObject, public os::AccentColorSource {
    Q_OBJECT

public:
    // A portal that has not answered by then counts as absent for that reading.
    static constexpr std::chrono::milliseconds PORTAL_TIMEOUT { 250 };

    // Create on the main thread once a QGuiApplication exists; `read` may then be called from any thread.
    explicit PortalAccentSource(QDBusConnection connection);

    static std::shared_ptr<PortalAccentSource> on_session_bus();

    os::AccentComponents read() override;
    // Counted once the portal's answer is kept: a change signal, the portal coming or going, a new palette.
    std::optional<uint64_t> noticed_changes() override;
    void wait_for_change_after(uint64_t seen) override;

    // The portal's colour, or nothing when no portal answers or it has no valid colour.
    std::optional<os::AccentComponents> read_portal();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void setting_changed(QDBusMessage const& message);

private:
    // One reading of the portal; `definite` is false when the portal did not answer in time.
    struct PortalReading {
        std::optional<os::AccentComponents> accent;
        bool definite { true };
    };
    PortalReading ask_portal();
    void forget_portal_answer();
    void count_change(); // with m_mutex held
    void remember_palette_highlight();
    os::AccentComponents palette_highlight();

    QDBusConnection m_connection;
    std::mutex m_mutex;
    os::AccentComponents m_palette_highlight;
    std::optional<std::optional<os::AccentComponents>> m_portal_answer;
    // Counts the reasons to ask again, so an answer that was on its way when one came is not kept.
    uint64_t m_portal_generation { 0 };
    uint64_t m_noticed_changes { 0 };
    std::condition_variable m_changed;
};

} // namespace tindrel::framework
