/*
 * Turns the command table's answer by callback into a plain return value: the command's JSON as
 * text, or an error.
 */
#include "app/page_commands.h"

#include "app/commands.h"
#include "framework/text.h"

#include <optional>

namespace tindrel::app {

namespace {

class CommandTable final : public framework::PageCommands {
public:
    std::optional<std::string_view> worker_of(std::string_view name) const override
    {
        return app::command_worker(name);
    }

    bool joins_waiting_call(std::string_view name) const override { return app::command_joins_waiting_call(name); }

    Result<std::string> run(
        AppHandle& app, std::string_view window_label, std::string_view name, Json const& args) const override
    {
        // Empty means that nobody answered; otherwise it holds the command's own success or error.
        std::optional<Result<Json>> answer;
        // The responder writes to a local by reference, which works only because dispatch_command
        // answers before it returns.
        CommandCall call { name, args, window_label, [&](Result<Json> result) { answer = std::move(result); } };
        try {
            if (!dispatch_command(app, call) || !answer)
                return Err(command_not_found(name));
            if (!*answer)
                return Err(answer->error());
            return (*answer)->dump();
        } catch (std::exception const& error) {
            // A result that cannot be written as JSON (text that is not UTF-8) fails this call only.
            return Err(format_text("{} failed: {}", name, error.what()));
        }
    }
};

} // namespace

std::shared_ptr<framework::PageCommands const> page_commands()
{
    // Built on the first call and shared from then on; the object has no fields, so its users
    // share no changing state.
    static auto const table = std::make_shared<CommandTable const>();
    return table;
}

} // namespace tindrel::app
