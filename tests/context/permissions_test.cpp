/*
 * Checks which window may call which framework operation, judged by the window's label, the
 * operation's name and, for opening a URL, the arguments. Each operation is tried from all six
 * labels and from one outside the table, so a right granted too widely fails as surely as a
 * missing one. Refusals are compared by their text, which tells a forbidden operation apart from
 * an unknown one.
 */
#include "context/permissions.h"

#include <gtest/gtest.h>

namespace tindrel::context {
namespace {

// The loops below try each of these labels, so a window missing from this list would go untested.
constexpr std::string_view LABELS[] = { "popover", "pet", "notch", "settings", "activity", "update" };

TEST(Permissions, which_window_may_do_what)
{
    struct Case {
        std::string_view operation;
        std::vector<std::string_view> allowed; // labels
    };
    std::vector<std::string_view> const everyone(std::begin(LABELS), std::end(LABELS));
    // The size operation has an empty list: it is known, but no window may call it, so it is
    // refused as not allowed rather than as not found.
    Case const cases[] = {
        { OP_EMIT, everyone },
        { OP_APP_VERSION, everyone },
        { OP_AUTOSTART_IS_ENABLED, everyone },
        { OP_AUTOSTART_ENABLE, everyone },
        { OP_AUTOSTART_DISABLE, everyone },
        { OP_WINDOW_SET_SIZE, {} },
        { OP_UPDATER_CHECK, { "update" } },
        { OP_UPDATER_DOWNLOAD_AND_INSTALL, { "update" } },
        { OP_PROCESS_RESTART, { "update" } },
        // Settings learns whether this build checks for updates, and still cannot check.
        { OP_UPDATER_IS_CONFIGURED, { "settings" } },
    };
    for (Case const& c : cases) {
        for (std::string_view label : LABELS) {
            // The expectation comes from the row alone, so labels that are not listed are tested
            // as refusals and their message is compared as well.
            bool const expected = std::ranges::find(c.allowed, label) != c.allowed.end();
            auto checked = check_framework_permission(label, c.operation, Json::object());
            EXPECT_EQ(checked.has_value(), expected) << c.operation << " from " << label;
            if (!expected && !checked) {
                EXPECT_EQ(checked.error(),
                    std::string(c.operation) + " is not allowed for the window `" + std::string(label) + "`");
            }
        }
        // Even operations open to all six windows are refused here, so the right comes from being
        // listed and not from a default.
        EXPECT_FALSE(check_framework_permission("main", c.operation, Json::object())) << "a label outside the table";
    }
}

TEST(Permissions, only_the_settings_window_may_open_only_the_notification_settings_url)
{
    Json const allowed = { { "url", NOTIFICATION_SETTINGS_URL } };
    for (std::string_view label : LABELS)
        EXPECT_EQ(check_framework_permission(label, OP_OPEN_URL, allowed).has_value(), label == "settings") << label;

    // The URL must match exactly. These are another address, the allowed one with a parameter
    // added, a number in place of text, a missing url and arguments that are null. All are refused
    // with a message, even from the one window that may open links.
    for (Json const& args : { Json { { "url", "https://example.com" } },
             Json { { "url", std::string(NOTIFICATION_SETTINGS_URL) + "&x=1" } }, Json { { "url", 5 } }, Json::object(),
             Json(nullptr) }) {
        auto checked = check_framework_permission("settings", OP_OPEN_URL, args);
        ASSERT_FALSE(checked) << args.dump();
        EXPECT_TRUE(checked.error().starts_with("framework:open-url is not allowed to open ")) << checked.error();
    }
    EXPECT_EQ(check_framework_permission("settings", OP_OPEN_URL, Json { { "url", "https://example.com" } }).error(),
        "framework:open-url is not allowed to open \"https://example.com\" from the window `settings`");
}

TEST(Permissions, unknown_operations_are_refused_as_unknown)
{
    // The update window holds the install rights, yet a name that no set knows gets the not-found
    // answer instead of the not-allowed one.
    auto checked = check_framework_permission("update", "framework:window-close", Json::object());
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "Framework operation framework:window-close not found");
    EXPECT_FALSE(check_framework_permission("update", "framework:Emit", Json::object()));
}

TEST(Permissions, the_four_sets)
{
    auto sets = permission_sets();
    // The sets are read by index below, so a different count must end the test here.
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].name, "shared-windows");
    EXPECT_EQ(sets[0].windows.size(), 6u);
    EXPECT_EQ(sets[1].name, "settings-links");
    EXPECT_EQ(sets[2].name, "update-install");
    EXPECT_EQ(sets[3].name, "update-status");
    for (auto const& set : sets) {
        // A set that lists a name the framework does not know would grant something that can never
        // be called.
        for (auto operation : set.operations)
            EXPECT_TRUE(is_framework_operation(operation)) << operation;
    }
}

} // namespace
} // namespace tindrel::context
