#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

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
    AlreadyRunning, // another start owns it and was asked to show its popover
    NoBus, // no session bus: nothing can tell whether another start runs
};

struct InstanceClaim {
    InstanceClaimKind kind { InstanceClaimKind::NoBus };
    // Lives as long as this start runs; only for First.
    std::unique_ptr<InstanceObject> owner;
    // Why there is no bus, or why the running start could not be asked; empty otherwise.
    std::string problem;
};

inline constexpr char const* INSTANCE_OBJECT_PATH = "/com/tindrel/desktop";
inline constexpr char const* INSTANCE_INTERFACE = "com.tindrel.desktop.Instance";

// One running program per user session: the first start owns `service` on the bus; a later one asks it to show its
// popover (waiting at most `ask_timeout_ms` for the answer) instead of starting a second program.
// `on_show_popover` runs on the calling thread's event loop whenever a later start asks.
InstanceClaim claim_single_instance(
    QDBusConnection bus, QString const& service, std::function<void()> on_show_popover, int ask_timeout_ms = 10000);

} // namespace tindrel::framework
