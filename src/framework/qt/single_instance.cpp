/*
 * Decides whether this start is the session's one program, with the bus name as the lock. The
 * instance object goes up first, then the name is requested. Winning hands the object to the
 * caller, while losing removes it and sends one blocking ShowPopover call to the holder.
 */
#include "framework/qt/single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tindrel::framework {

InstanceClaim claim_single_instance(
    QDBusConnection bus, QString const& service, std::function<void()> on_show_popover, int ask_timeout_ms)
{
    InstanceClaim claim;
    // This and the other early failures leave the kind at its default NoBus, with the reason in
    // `problem`.
    if (!bus.isConnected() || !bus.interface()) {
        claim.problem = bus.lastError().message().toStdString();
        return claim;
    }

    // The object is on the bus before the name is: a later start that finds the name can always reach it.
    auto owner = std::make_unique<InstanceObject>(std::move(on_show_popover));
    if (!bus.registerObject(
            QString::fromLatin1(INSTANCE_OBJECT_PATH), owner.get(), QDBusConnection::ExportScriptableSlots)) {
        claim.problem = "the instance object could not be put on the session bus";
        return claim;
    }
    // Not queueing makes a taken name an immediate answer, and refusing replacement keeps a later
    // start from taking it over.
    auto const reply = bus.interface()->registerService(
        service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        claim.kind = InstanceClaimKind::First;
        claim.owner = std::move(owner);
        return claim;
    }
    bus.unregisterObject(QString::fromLatin1(INSTANCE_OBJECT_PATH));
    if (!reply.isValid()) {
        claim.problem = reply.error().message().toStdString();
        return claim;
    }

    // Set before asking, so an error or timeout only fills `problem`.
    claim.kind = InstanceClaimKind::AlreadyRunning;
    QDBusMessage const ask = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(INSTANCE_OBJECT_PATH), QString::fromLatin1(INSTANCE_INTERFACE), "ShowPopover");
    QDBusMessage const answer = bus.call(ask, QDBus::Block, ask_timeout_ms);
    if (answer.type() == QDBusMessage::ErrorMessage)
        claim.problem = answer.errorMessage().toStdString();
    return claim;
}

} // namespace tindrel::framework
