/*
 * Exercises the update window's commands against a fake app, from the request that creates the
 * window to the close that hides it. A test sends a command under a caller's name through the real
 * dispatcher, then checks the reply, the fake window's recorded calls and the events emitted.
 * Requests and the page share one pending value: opening records it, and taking it returns and
 * clears it. The tests together fix the order of an open: check arguments and caller, record,
 * create the window, show it if manual, then announce.
 */
#include "window/update/update_window.h"

#include "app/commands.h"
#include "support/fake_app.h"

#include <gtest/gtest.h>

namespace tindrel::window::update {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

// The five commands go through the command table, as a page calls them.
struct UpdateWindowFixture : ::testing::Test {
    // Must stay the first member, because the two windows below are initialised from it in
    // declaration order.
    std::shared_ptr<FakeApp> app = FakeApp::create();
    std::shared_ptr<FakeWindow> settings = app->add_window("settings");
    std::shared_ptr<FakeWindow> popover = app->add_window("popover");

    Result<Json> call(std::string_view from, std::string_view command, Json const& args = Json::object())
    {
        // The reply arrives through a callback that writes to this local, so a command has to
        // answer before dispatch returns. Otherwise the caller gets the "no answer" error.
        std::optional<Result<Json>> answer;
        app::CommandCall const call { command, args, from, [&](Result<Json> r) { answer = std::move(r); } };
        // Dispatch is expected to return true even for commands that are refused; the refusal
        // itself comes back in the reply.
        EXPECT_TRUE(app::dispatch_command(*app, call));
        return answer.value_or(Err("no answer"));
    }

    Result<Json> open(bool manual, std::string_view from = "settings")
    {
        return call(from, "update_open", Json { { "manual", manual } });
    }

    // Null until a request has built the window, which the tests use to prove that a refused
    // request created nothing.
    std::shared_ptr<FakeWindow> update_window() { return app->fake_window("update"); }

    std::vector<Json> checks() const
    {
        // Collects the payloads in order and also checks that each announcement went to the update
        // window alone.
        std::vector<Json> payloads;
        for (auto const& event : app->events_named("update:check")) {
            EXPECT_EQ(event.target, "update");
            payloads.push_back(event.payload);
        }
        return payloads;
    }
};

TEST_F(UpdateWindowFixture, first_automatic_request_builds_the_window_hidden_and_announces_it)
{
    ASSERT_TRUE(open(false));
    auto window = update_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->config.title, "Tindrel Update");
    EXPECT_EQ(window->config.url, "index.html?window=update");
    EXPECT_EQ(window->config.inner_size, (Size { 440, 360 }));
    EXPECT_FALSE(window->config.resizable);
    EXPECT_TRUE(window->config.always_on_top);
    EXPECT_TRUE(window->config.decorations);
    EXPECT_FALSE(window->visible);
    EXPECT_TRUE(window->calls.empty()) << "an automatic request leaves the window as it is";
    EXPECT_EQ(checks(), std::vector<Json> { "automatic" });

    ASSERT_TRUE(open(false));
    EXPECT_EQ(update_window(), window) << "the window is built once";
    EXPECT_EQ(*call("update", "update_take_request"), "automatic");
    EXPECT_EQ(*call("update", "update_take_request"), nullptr) << "taking empties the state";
}

TEST_F(UpdateWindowFixture, a_manual_request_shows_and_focuses_and_is_never_downgraded)
{
    ASSERT_TRUE(open(true));
    auto window = update_window();
    EXPECT_EQ(window->calls, (std::vector<std::string> { "show", "focus" }));
    // The request is automatic but its announcement says "manual": the event carries the merged
    // pending value, not the argument of this call.
    ASSERT_TRUE(open(false));
    EXPECT_EQ(window->calls, (std::vector<std::string> { "show", "focus" })) << "only the manual request shows it";
    EXPECT_EQ(checks(), (std::vector<Json> { "manual", "manual" }));
    EXPECT_EQ(*call("update", "update_take_request"), "manual");

    // The take above emptied the state, so this pair starts afresh and covers the opposite order,
    // automatic first.
    ASSERT_TRUE(open(false));
    ASSERT_TRUE(open(true));
    EXPECT_EQ(*call("update", "update_take_request"), "manual") << "automatic then manual becomes manual";
}

TEST_F(UpdateWindowFixture, wrong_callers_get_the_texts_and_change_nothing)
{
    EXPECT_EQ(open(true, "popover").error(), "Only Settings can request an update check");
    // The update window itself may not request a check either.
    EXPECT_EQ(open(true, "update").error(), "Only Settings can request an update check");
    EXPECT_FALSE(update_window()) << "no window is built for a refused request";

    ASSERT_TRUE(open(false));
    auto window = update_window();
    // Start from an empty record, so that any entry found after the loop must come from a refused
    // command.
    window->calls.clear();
    struct Case {
        char const* command;
        Json args;
    };
    for (auto const& [command, args] : { Case { "update_take_request", Json::object() },
             Case { "update_show", Json::object() }, Case { "update_hide", Json::object() },
             Case { "update_set_title", Json { { "title", "Tindrel 更新" } } } }) {
        for (char const* from : { "settings", "popover", "activity" })
            EXPECT_EQ(call(from, command, args).error(), "Only the update window can manage update state")
                << command << " from " << from;
    }
    EXPECT_TRUE(window->calls.empty());
    EXPECT_EQ(window->config.title, "Tindrel Update");
    EXPECT_EQ(*call("update", "update_take_request"), "automatic") << "the pending request stayed";
}

TEST_F(UpdateWindowFixture, the_update_page_shows_hides_and_retitles_its_window)
{
    // No request has been made yet, so there is no window; the commands still succeed with a null
    // reply.
    for (char const* command : { "update_show", "update_hide" })
        EXPECT_EQ(*call("update", command), nullptr) << command << " without a window does nothing";
    EXPECT_EQ(*call("update", "update_set_title", Json { { "title", "x" } }), nullptr);

    ASSERT_TRUE(open(false));
    auto window = update_window();
    ASSERT_TRUE(call("update", "update_show"));
    EXPECT_TRUE(window->visible);
    EXPECT_TRUE(window->focused);
    ASSERT_TRUE(call("update", "update_set_title", Json { { "title", "Tindrel 更新" } }));
    EXPECT_EQ(window->config.title, "Tindrel 更新");
    ASSERT_TRUE(call("update", "update_hide"));
    EXPECT_FALSE(window->visible);

    // Each error is the command's own prefix followed by the window's message, so both halves are
    // pinned.
    window->fail_operations = true;
    EXPECT_EQ(call("update", "update_show").error(), "Failed to show update window: window show failed");
    EXPECT_EQ(call("update", "update_hide").error(), "Failed to hide update window: window hide failed");
    EXPECT_EQ(call("update", "update_set_title", Json { { "title", "x" } }).error(),
        "Failed to set update window title: window title failed");
}

TEST_F(UpdateWindowFixture, closing_the_window_hides_it_and_tells_every_window)
{
    ASSERT_TRUE(open(true));
    auto window = update_window();
    // The result of send tells whether the handler prevented the default action; here the window
    // must survive to be shown again.
    EXPECT_TRUE(window->send(WindowEventKind::CloseRequested)) << "the close is prevented";
    EXPECT_FALSE(window->visible);
    auto dismissed = app->events_named("update:dismissed");
    ASSERT_EQ(dismissed.size(), 1u);
    EXPECT_EQ(dismissed[0].target, "") << "to every window, the settings window included";
    EXPECT_EQ(dismissed[0].payload, nullptr);

    EXPECT_FALSE(window->send(WindowEventKind::Unfocused));
    EXPECT_EQ(app->events_named("update:dismissed").size(), 1u) << "other window events do nothing";

    app->fail_emit = true;
    // The first close left the window hidden, so it is made visible by hand; otherwise the hide
    // could not be observed.
    window->visible = true;
    EXPECT_TRUE(window->send(WindowEventKind::CloseRequested)) << "a failed broadcast still hides";
    EXPECT_FALSE(window->visible);
}

TEST_F(UpdateWindowFixture, failures_after_recording_keep_the_request)
{
    // Creation fails after the request is recorded but before anything is announced, hence the
    // empty event list below.
    app->fail_create_window = true;
    EXPECT_EQ(open(true).error(), "Failed to create update window: window could not be created");
    EXPECT_TRUE(app->events.empty());
    app->fail_create_window = false;

    ASSERT_TRUE(open(false));
    auto window = update_window();
    window->fail_operations = true;
    EXPECT_EQ(open(true).error(), "Failed to show update window: window show failed");
    // The one announcement belongs to the automatic request that built the window; the failed
    // manual one added none.
    EXPECT_EQ(checks().size(), 1u) << "no announcement after a failed show";
    window->fail_operations = false;

    app->fail_emit = true;
    EXPECT_EQ(open(false).error(), "Failed to emit update request: event channel closed");
    // The last request was automatic and failed at the emit, yet "manual" from the earlier failed
    // requests is still pending.
    EXPECT_EQ(*call("update", "update_take_request"), "manual") << "the recorded request stays for the page";
}

TEST_F(UpdateWindowFixture, a_poisoned_request_state_refuses_without_touching_windows)
{
    // With the state unusable, opening stops before a window is built or an event sent, and taking
    // reports the same error.
    app->update_request_state().pending.poison();
    EXPECT_EQ(open(true).error(), "Update request state is unavailable");
    EXPECT_FALSE(update_window());
    EXPECT_TRUE(app->events.empty());
    EXPECT_EQ(call("update", "update_take_request").error(), "Update request state is unavailable");
}

TEST_F(UpdateWindowFixture, arguments_of_the_wrong_type_are_refused_before_the_command_runs)
{
    // The number 1 is not accepted as a boolean.
    auto refused = call("settings", "update_open", Json { { "manual", 1 } });
    ASSERT_FALSE(refused);
    // A match at position 0 means the message starts with this prefix; the detail after it is left
    // unpinned.
    EXPECT_EQ(refused.error().rfind("invalid args `manual` for command `update_open`: ", 0), 0u) << refused.error();
    EXPECT_FALSE(update_window());
    EXPECT_EQ(call("update", "update_set_title").error(),
        "invalid args `title` for command `update_set_title`: command update_set_title missing required key title");
}

} // namespace
} // namespace tindrel::window::update
