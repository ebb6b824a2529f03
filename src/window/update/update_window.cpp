/*
 * Carries update-check requests from the settings window to the update window and lets the update
 * page control its own window. update_open merges the request into the shared pending slot, builds
 * the window on first use and announces the mode to it; update_take_request later empties that
 * slot. Each command first compares the requesting label with the one window allowed to call it,
 * so a refused call changes nothing. Closing the window only hides it, so later requests find it
 * again under its label.
 */
#include "window/update/update_window.h"

#include "framework/text.h"

namespace tindrel::window::update {

namespace {

constexpr char const* ONLY_SETTINGS = "Only Settings can request an update check";
constexpr char const* ONLY_UPDATE_WINDOW = "Only the update window can manage update state";
constexpr char const* STATE_UNAVAILABLE = "Update request state is unavailable";

// The merge keeps a pending manual request manual, whatever follows.
Result<UpdateCheckMode> record_request(UpdateRequestState& state, bool manual)
{
    auto pending = state.pending.lock();
    if (pending.poisoned())
        return Err(STATE_UNAVAILABLE);
    // An empty slot compares unequal to Manual, so an automatic request on it is stored as
    // Automatic. With Manual pending, manual = false still gives Manual, until update_take_request
    // has emptied the slot.
    UpdateCheckMode const mode
        = manual || *pending == UpdateCheckMode::Manual ? UpdateCheckMode::Manual : UpdateCheckMode::Automatic;
    *pending = mode;
    return mode;
}

void hide_and_announce_on_close(AppHandle& app, Window& window)
{
    // The window lives as long as the program and owns its handlers, so plain references are safe.
    window.on_window_event([&app, &window](WindowEvent& event) {
        if (event.kind != WindowEventKind::CloseRequested)
            return;
        event.close_prevented = true;
        (void)app.emit_all(UPDATE_DISMISSED_EVENT, Json(nullptr)); // dropped: the window hides regardless
        (void)window.hide(); // dropped: the close stays prevented
    });
}

} // namespace

Json to_json(UpdateCheckMode mode) { return mode == UpdateCheckMode::Manual ? "manual" : "automatic"; }

WindowConfig update_window_config()
{
    WindowConfig config;
    config.label = std::string(UPDATE_LABEL);
    config.title = "Tindrel Update";
    config.url = "index.html?window=update";
    config.inner_size = { 440, 360 };
    // Starts hidden so that an automatic check can load the page without putting a window on
    // screen; update_open shows it for a manual request, and update_show when the page asks.
    config.visible = false;
    config.resizable = false;
    config.decorations = true;
    config.always_on_top = true;
    return config;
}

Result<std::shared_ptr<Window>> create_update_window(AppHandle& app)
{
    auto created = app.create_window(update_window_config());
    if (!created)
        return Err(format_text("Failed to create update window: {}", created.error()));
    hide_and_announce_on_close(app, **created);
    return created;
}

Result<void> show_update_window(Window& window)
{
    if (auto shown = window.show(); !shown)
        return Err(format_text("Failed to show update window: {}", shown.error()));
    if (auto focused = window.set_focus(); !focused)
        return Err(format_text("Failed to focus update window: {}", focused.error()));
    return {};
}

Result<void> update_open(std::string_view requesting_label, AppHandle& app, bool manual)
{
    if (requesting_label != "settings")
        return Err(ONLY_SETTINGS);
    // Recorded before the window is looked up, so a page that is only now being built, and may not
    // be listening yet when the event is sent, can still fetch the request with
    // update_take_request.
    auto mode = record_request(app.update_request_state(), manual);
    if (!mode)
        return Err(mode.error());

    // From here on a failure leaves the recorded request for the update page to take later.
    auto window = app.window(UPDATE_LABEL);
    if (!window) {
        auto created = create_update_window(app);
        if (!created)
            return Err(created.error());
        window = *created;
    }
    // This call's own flag decides, not the merged mode: an automatic request that meets a pending
    // manual one announces "manual" but does not bring the window forward.
    if (manual) {
        if (auto shown = show_update_window(*window); !shown)
            return shown;
    }
    if (auto sent = app.emit_to(UPDATE_LABEL, UPDATE_CHECK_EVENT, to_json(*mode)); !sent)
        return Err(format_text("Failed to emit update request: {}", sent.error()));
    return {};
}

Result<std::optional<UpdateCheckMode>> update_take_request(std::string_view requesting_label, UpdateRequestState& state)
{
    if (requesting_label != UPDATE_LABEL)
        return Err(ONLY_UPDATE_WINDOW);
    auto pending = state.pending.lock();
    if (pending.poisoned())
        return Err(STATE_UNAVAILABLE);
    // Reads and empties the slot under one lock, so a request cannot slip in between and be lost;
    // a second take with no new request answers nullopt.
    return std::exchange(*pending, std::nullopt);
}

Result<void> update_show(std::string_view requesting_label, AppHandle& app)
{
    if (requesting_label != UPDATE_LABEL)
        return Err(ONLY_UPDATE_WINDOW);
    // Without a window there is nothing to show, and the command still succeeds.
    if (auto window = app.window(UPDATE_LABEL))
        return show_update_window(*window);
    return {};
}

Result<void> update_hide(std::string_view requesting_label, AppHandle& app)
{
    if (requesting_label != UPDATE_LABEL)
        return Err(ONLY_UPDATE_WINDOW);
    if (auto window = app.window(UPDATE_LABEL)) {
        if (auto hidden = window->hide(); !hidden)
            return Err(format_text("Failed to hide update window: {}", hidden.error()));
    }
    return {};
}

Result<void> update_set_title(std::string_view requesting_label, AppHandle& app, std::string const& title)
{
    if (requesting_label != UPDATE_LABEL)
        return Err(ONLY_UPDATE_WINDOW);
    if (auto window = app.window(UPDATE_LABEL)) {
        if (auto titled = window->set_title(title); !titled)
            return Err(format_text("Failed to set update window title: {}", titled.error()));
    }
    return {};
}

} // namespace tindrel::window::update
