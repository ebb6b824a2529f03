#include "framework/qt/windows/launch_feedback.h"

#include "framework/qt/support/qt_test_app.h"
#include "framework/qt/windows/web_window.h"

#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <utility>

namespace tindrel::framework {
namespace {

// Runs the event loop for `ms` milliseconds.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The feedback with a display that writes down what it was told, and a web-view window an action may show.
struct LaunchFeedbackFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        testing::qt_test_application();
    }

    bool show_pending = false;
    std::vector<std::pair<QWindow*, std::string>> marked;
    std::vector<std::string> ended;
    std::vector<QWindow*> unmarked;
    std::unique_ptr<WebView> view = std::make_unique<WebView>();
    LaunchFeedback feedback { [this] { return show_pending; },
        LaunchFeedback::Display {
            [this](QWindow* window, std::string const& token) { marked.emplace_back(window, token); },
            [this](std::string const& token) { ended.push_back(token); },
            [this](QWindow* window) { unmarked.push_back(window); } } };

    void SetUp() override { view->resize(120, 80); }
};

TEST_F(LaunchFeedbackFixture, an_action_that_shows_no_new_window_ends_its_launch_once_its_tasks_have_run)
{
    feedback.run("nothing", [] {});
    spin(50);
    EXPECT_EQ(ended, std::vector<std::string> { "nothing" });

    view->show();
    feedback.run("already-shown", [this] { view->raise(); });
    spin(50);
    EXPECT_EQ(ended, (std::vector<std::string> { "nothing", "already-shown" }));
    EXPECT_TRUE(marked.empty());
    EXPECT_TRUE(feedback.open_token().empty());
}

// The window may show within the action or from a task the action posts (as the program's placement does).
TEST_F(LaunchFeedbackFixture, the_window_the_action_shows_carries_the_token_and_its_showing_ends_the_launch)
{
    std::function<void()> const shows[] = {
        [this] { view->show(); },
        [this] {
            QMetaObject::invokeMethod(
                qApp, [this] { view->show(); }, Qt::QueuedConnection);
        },
    };
    for (auto const& show : shows) {
        marked.clear();
        ended.clear();
        view->hide();
        feedback.run("settings", show);
        spin(50);
        ASSERT_EQ(marked.size(), 1u);
        EXPECT_EQ(marked[0].first, view->windowHandle());
        EXPECT_EQ(marked[0].second, "settings");
        EXPECT_EQ(ended, std::vector<std::string> { "settings" });
    }

    // A later show without a launch of its own is not marked again.
    view->hide();
    view->show();
    spin(50);
    EXPECT_EQ(marked.size(), 1u);
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(LaunchFeedbackFixture, a_window_that_waits_for_its_page_ends_the_launch_when_it_shows)
{
    show_pending = true;
    feedback.run("popover", [] {});
    spin(50);
    EXPECT_TRUE(ended.empty()) << "the window is still to come";
    EXPECT_EQ(feedback.open_token(), "popover");
    view->show();
    spin(50);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].second, "popover");
    EXPECT_EQ(ended, std::vector<std::string> { "popover" });
}

TEST_F(LaunchFeedbackFixture, a_launch_whose_window_never_shows_ends_after_the_wait_and_a_new_launch_ends_the_old)
{
    show_pending = true;
    feedback.run("first", [] {});
    feedback.run("second", [] {});
    EXPECT_EQ(ended, std::vector<std::string> { "first" }) << "a new launch ends the one still waiting";
    spin(LaunchFeedback::SHOW_WAIT_MS + 500);
    EXPECT_EQ(ended, (std::vector<std::string> { "first", "second" }));
    EXPECT_TRUE(marked.empty());
}

// At exit no queued task runs any more: whatever is not declared over yet ends at once, and only once.
TEST_F(LaunchFeedbackFixture, ending_all_at_exit_ends_the_waiting_launch_and_the_one_whose_window_just_showed)
{
    feedback.run("shown", [this] { view->show(); });
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_TRUE(ended.empty()) << "the window has not mapped yet";
    show_pending = true;
    feedback.run("waiting", [] {});
    feedback.end_all();
    EXPECT_EQ(ended, (std::vector<std::string> { "shown", "waiting" }));
    EXPECT_TRUE(feedback.open_token().empty());
    spin(50);
    EXPECT_EQ(ended.size(), 2u) << "the queued ends find nothing left to end";
}

TEST_F(LaunchFeedbackFixture, a_window_loses_the_id_of_its_launch_when_it_hides)
{
    feedback.run("first", [this] { view->show(); });
    spin(50);
    ASSERT_EQ(marked.size(), 1u);
    QWindow* const window = view->windowHandle();
    EXPECT_TRUE(unmarked.empty()) << "a shown window keeps the id the window manager read";

    view->hide();
    EXPECT_EQ(unmarked, std::vector<QWindow*> { window });
    // Shown again without a launch it has no id, and nothing is removed twice.
    view->show();
    spin(50);
    view->hide();
    EXPECT_EQ(marked.size(), 1u);
    EXPECT_EQ(unmarked.size(), 1u);

    // A later launch marks it again, and its hiding clears that one.
    feedback.run("second", [this] { view->show(); });
    spin(50);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[1].second, "second");
    view->hide();
    EXPECT_EQ(unmarked.size(), 2u);
    EXPECT_EQ(ended, (std::vector<std::string> { "first", "second" }));
}

} // namespace
} // namespace tindrel::framework
