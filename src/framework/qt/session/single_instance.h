#pragma once

// Services of the desktop session and the network: one program per session, HTTPS for the updater and its setup.
// Uses the framework's interfaces, its updater and the updater's configuration; nothing of the other Qt folders.

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tindrel::framework {

// The object a running program shows on the session bus, so that a later start can reach it.
class InstanceObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tindrel.desktop.Instance")
public:
    explicit InstanceObject(std::function<void()> on_show_popover)
        : m_on_show_popover(std::move(on_show_popover))
    {
    }

public slots:
    Q_SCRIPTABLE void ShowPopover()
    {
        if (m_on_show_popover)
            m_on_show_popover();
    }

private:
    std::function<void()> m_on_show_popover;
};

enum class InstanceClaimKind {
    First, // this start owns the name and runs
    AlreadyRunning, // another start owns it: it showed its popover, or it runs this program and is still starting
    HeldByAnother, // a process owns it that did not answer as a running start: nothing was shown
    NoBus, // no session bus: nothing can tell whether another start runs
};

struct InstanceClaim {
    InstanceClaimKind kind { InstanceClaimKind::NoBus };
    // Lives as long as this start runs; only for First.
    std::unique_ptr<InstanceObject> owner;
    // Why there is no bus, or why the holder of the name did not answer (its error's text made printable and cut to
    // a line's length, as its command line is); empty otherwise.
    std::string problem;
    // Only for HeldByAnother: the holder's process as the bus tells it, and its command line (empty when the
    // process is gone or hidden).
    std::optional<uint32_t> holder_pid;
    std::string holder_command;
};

inline constexpr char const* INSTANCE_OBJECT_PATH = "/com/tindrel/desktop";
inline constexpr char const* INSTANCE_INTERFACE = "com.tindrel.desktop.Instance";

// A running start answers from its event loop at once; one that is still starting gets this long.
inline constexpr int INSTANCE_ASK_TIMEOUT_MS = 3000;

// One running program per user session: the first start owns `service` on the bus; a later one asks it to show its
// popover (waiting at most `ask_timeout_ms` for the answer) instead of starting a second program. A holder that
// answers with an error or not at all is a start still on its way when its process runs `own_executable` (the same
// file, not the same path text), and otherwise no running start: the claim names its process instead.
// `on_show_popover` runs on the calling thread's event loop whenever a later start asks.
InstanceClaim claim_single_instance(QDBusConnection bus, QString const& service, std::function<void()> on_show_popover,
    int ask_timeout_ms = INSTANCE_ASK_TIMEOUT_MS, std::filesystem::path const& own_executable = "/proc/self/exe");

// The line that explains a HeldByAnother claim: who holds the name, and that no window of `product` answered.
std::string unanswered_holder_message(std::string_view product, QString const& service, InstanceClaim const& claim);

// A process's command line from /proc, arguments separated by spaces, made printable (see printable_line) and
// cut to a line's length; its short name in brackets when it has none; empty when it cannot be read.
std::string process_command_line(uint32_t pid);

} // namespace tindrel::framework
