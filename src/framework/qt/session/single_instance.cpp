#include "framework/qt/session/single_instance.h"

#include "framework/utf8.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tindrel::framework {

namespace {

// How much of a text that another program chose is printed: a line's length.
constexpr size_t MAX_FOREIGN_TEXT_BYTES = 200;
// Enough of /proc's files to fill that line, whatever they hold.
constexpr size_t MAX_PROC_FILE_BYTES = 4096;

std::string read_proc_file(uint32_t pid, char const* name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    std::string bytes(MAX_PROC_FILE_BYTES, '\0');
    file.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

// Whether `pid` runs the file `executable` names: device and inode, so that links and renames do not matter. A
// process this user may not look into is not the same.
bool runs_executable(uint32_t pid, std::filesystem::path const& executable)
{
    struct stat holder { };
    struct stat own { };
    std::string const holder_exe = "/proc/" + std::to_string(pid) + "/exe";
    if (::stat(holder_exe.c_str(), &holder) != 0 || ::stat(executable.c_str(), &own) != 0)
        return false;
    return holder.st_dev == own.st_dev && holder.st_ino == own.st_ino;
}

} // namespace

std::string process_command_line(uint32_t pid)
{
    std::string line = read_proc_file(pid, "cmdline");
    bool bracketed = false;
    if (line.find_first_not_of('\0') == std::string::npos) {
        line = read_proc_file(pid, "comm");
        bracketed = true;
    }
    while (!line.empty() && (line.back() == '\0' || line.back() == '\n'))
        line.pop_back();
    if (line.empty())
        return {};
    std::replace(line.begin(), line.end(), '\0', ' ');
    // Another user's program chooses these bytes: nothing in them may steer the terminal.
    line = printable_line(line, MAX_FOREIGN_TEXT_BYTES);
    return bracketed ? "[" + line + "]" : line;
}

std::string unanswered_holder_message(std::string_view product, QString const& service, InstanceClaim const& claim)
{
    std::string holder
        = claim.holder_pid ? "process " + std::to_string(*claim.holder_pid) : "a process the bus does not name";
    if (claim.holder_pid)
        holder += claim.holder_command.empty() ? " (command unknown)" : " ({})";
    // The holder's command line and its error are the holder's to choose: the whole line is cut once.
    std::string const pattern = std::string(product) + " cannot start: " + service.toStdString()
        + " on the session bus is held by " + holder + ", and no " + std::string(product)
        + " window answered there ({})";
    if (claim.holder_pid && !claim.holder_command.empty())
        return printable_quoting_line(pattern, { claim.holder_command, claim.problem });
    return printable_quoting_line(pattern, { claim.problem });
}

InstanceClaim claim_single_instance(QDBusConnection bus, QString const& service, std::function<void()> on_show_popover,
    int ask_timeout_ms, std::filesystem::path const& own_executable)
{
    InstanceClaim claim;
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

    QDBusMessage const ask = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(INSTANCE_OBJECT_PATH), QString::fromLatin1(INSTANCE_INTERFACE), "ShowPopover");
    QDBusMessage const answer = bus.call(ask, QDBus::Block, ask_timeout_ms);
    if (answer.type() == QDBusMessage::ReplyMessage) {
        claim.kind = InstanceClaimKind::AlreadyRunning;
        return claim;
    }

    auto const pid = bus.interface()->servicePid(service);
    // A start claims the name before its event loop can answer: one that runs this very program is on its way. This
    // process itself holding the name is no other start.
    if (pid.isValid() && pid.value() != uint32_t(::getpid()) && runs_executable(pid.value(), own_executable)) {
        claim.kind = InstanceClaimKind::AlreadyRunning;
        return claim;
    }

    // Whatever holds the name is no running start that shows its popover: say which process it is.
    claim.kind = InstanceClaimKind::HeldByAnother;
    bool const silent = answer.type() != QDBusMessage::ErrorMessage
        || answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
    // The holder writes its error's text as it likes; it is printed as carefully as its command line.
    claim.problem = silent ? "no answer within " + std::to_string(ask_timeout_ms) + " ms"
                           : printable_line(answer.errorMessage().toStdString(), MAX_FOREIGN_TEXT_BYTES);
    if (pid.isValid()) {
        claim.holder_pid = pid.value();
        claim.holder_command = process_command_line(pid.value());
    }
    return claim;
}

} // namespace tindrel::framework
