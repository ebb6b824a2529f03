/*
 * Checks the bubble that a click on the pet opens: its text, picture and place, the timer action
 * behind its button, and the ways it closes. A click takes a new quick action generation and
 * records a dismissal with that number; the tests run the dismissal by hand with a sleep that
 * returns at once. When its posted step runs, it closes the bubble if the number is still current.
 * Closing moves the generation on, so older dismissals come to nothing.
 */
#include "window/desktop_pet/quick_action_bubble.h"

#include "support/desktop_pet_fixture.h"
#include "timer/commands.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/settings/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace tindrel::window::desktop_pet {
namespace {

using namespace std::chrono_literals;
using testing::DesktopPetTest;
using testing::FakeDesktop;
using testing::FakePanel;

TEST(QuickActionTitle, is_three_em_spaces_and_the_label_raised_6_points)
{
    NativeButton button;
    set_quick_action_button_title(button, "START FOCUS");
    EXPECT_EQ(button.title, "\xE2\x80\x83\xE2\x80\x83\xE2\x80\x83START FOCUS");
    EXPECT_EQ(button.title_baseline_offset, 6);
    EXPECT_EQ(quick_action_label(QuickActionStatus::PauseBreak, true), "暂停休息");
}

class QuickActionBubble : public DesktopPetTest {
public:
    // Changes the engine directly under its lock instead of through the timer commands. The lock
    // is released on return, before a click has to read the timer.
    void set_timer(std::function<void(timer::TimerEngine&)> const& change)
    {
        auto engine = app->timer_state().engine.lock();
        change(*engine);
    }

    std::string shown_title() { return bubble_panel()->button->title; }
};

TEST_F(QuickActionBubble, a_click_on_an_idle_timer_offers_start_focus_above_the_pet)
{
    FakePanel& pet = shown_pet({ 500, 500 });
    click_pet();
    ASSERT_TRUE(bubble_open());
    FakePanel& bubble = *bubble_panel();
    EXPECT_EQ(bubble.config.content_rect, (Rect { 0, 0, 190, 64 }));
    EXPECT_EQ(bubble.config.level, 101);
    EXPECT_FALSE(bubble.config.ignores_mouse_events);
    EXPECT_EQ(shown_title(), "\u2003\u2003\u2003START FOCUS");
    EXPECT_EQ(bubble.button->font_size, 13);
    EXPECT_EQ(bubble.button->title_color, (NativeColor { 0.176, 0.11, 0.09, 1 }));

    Rect const v = app->desktop.screen_list[0].visible_frame;
    // The arguments are the visible frame's left, bottom, right and top edges, then the pet's
    // corner. The tail position from the same placement goes into both pictures, so place and
    // image have to agree.
    auto const placement = desktop_pet_quick_action_bubble_placement(v.x, v.y, v.x + v.width, v.y + v.height, 500, 500);
    EXPECT_EQ(bubble.top_left_moves.back(), (Point { placement.x, placement.top }));
    EXPECT_EQ(bubble.button->image,
        render_desktop_pet_quick_action_status_tag(
            settings::PixelTheme::Tomato, QuickActionStatus::StartFocus, false, placement.tail_x));
    EXPECT_EQ(bubble.button->pressed_image,
        render_desktop_pet_quick_action_status_tag(
            settings::PixelTheme::Tomato, QuickActionStatus::StartFocus, true, placement.tail_x));
    // One monitor hears presses in other programs, the other presses in our own windows. Both live
    // as long as the bubble is open.
    EXPECT_EQ(app->desktop.global_monitors.size(), 1u);
    EXPECT_EQ(app->desktop.local_window_monitors.size(), 1u);
    ASSERT_EQ(dismissals.size(), 1u);
    EXPECT_EQ(dismissals[0].generation, NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load());
    EXPECT_TRUE(pet.visible);
}

TEST_F(QuickActionBubble, offers_the_one_action_that_fits_the_timer)
{
    using timer::TimerEngine;
    struct Case {
        std::function<void(TimerEngine&)> timer;
        std::string english;
        std::string chinese;
    };
    // The calls build on each other from a fresh engine: start() runs focus, pause() holds it, and
    // skip() leads to a break that waits for its own start(). Running phases offer a pause, held
    // ones a resume, and waiting ones a start.
    Case const cases[] = {
        { [](TimerEngine&) {}, "START FOCUS", "开始专注" },
        { [](TimerEngine& e) { e.start(); }, "PAUSE FOCUS", "暂停专注" },
        { [](TimerEngine& e) { e.start(), e.pause(); }, "RESUME FOCUS", "继续专注" },
        { [](TimerEngine& e) { e.start(), e.skip(); }, "START BREAK", "开始休息" },
        { [](TimerEngine& e) { e.start(), e.skip(), e.start(); }, "PAUSE BREAK", "暂停休息" },
        { [](TimerEngine& e) { e.start(), e.skip(), e.start(), e.pause(); }, "RESUME BREAK", "继续休息" },
    };
    for (auto const& c : cases) {
        for (bool chinese : { false, true }) {
            reset();
            app = testing::FakeApp::create();
            app->desktop.languages = { chinese ? "zh-Hans-CN" : "en-US" };
            set_timer(c.timer);
            shown_pet();
            click_pet();
            ASSERT_TRUE(bubble_open());
            EXPECT_EQ(shown_title(), "\u2003\u2003\u2003" + (chinese ? c.chinese : c.english));
        }
    }
}

TEST_F(QuickActionBubble, uses_the_saved_language_and_theme)
{
    settings::AppSettings settings;
    settings.language = settings::AppLanguage::Zh;
    settings.pixel_theme = settings::PixelTheme::Neon;
    auto path = settings::settings_file_path(*app);
    ASSERT_TRUE(settings::write_json_atomically(*path, to_json(settings)));
    shown_pet();
    click_pet();
    ASSERT_TRUE(bubble_open());
    EXPECT_EQ(shown_title(), "\u2003\u2003\u2003开始专注");
    auto const& image = bubble_panel()->button->image;
    // The neon tag differs from the tomato one.
    Rect const v = app->desktop.screen_list[0].visible_frame;
    auto const placement = desktop_pet_quick_action_bubble_placement(v.x, v.y, v.x + v.width, v.y + v.height, 500, 500);
    EXPECT_EQ(image,
        render_desktop_pet_quick_action_status_tag(
            settings::PixelTheme::Neon, QuickActionStatus::StartFocus, false, placement.tail_x));
}

TEST_F(QuickActionBubble, unreadable_settings_give_the_system_language_and_the_tomato_theme)
{
    auto path = settings::settings_file_path(*app);
    std::filesystem::create_directories(path->parent_path());
    // Present but not parseable, so the settings cannot be loaded. The label language then comes
    // from the desktop's list, where zh-TW selects the same Chinese text as zh-Hans-CN does above.
    std::ofstream(*path) << "{ not json";
    app->desktop.languages = { "zh-TW" };
    shown_pet();
    click_pet();
    ASSERT_TRUE(bubble_open());
    EXPECT_EQ(shown_title(), "\u2003\u2003\u2003开始专注");
}

// Every way a showing ends, and whether it ends only while it is still current.
TEST_F(QuickActionBubble, closes_on_each_event_of_its_close_table)
{
    struct Case {
        char const* event;
        std::function<void(QuickActionBubble&)> close;
    };
    // Runs the latest dismissal with a sleep that returns at once. The close itself is a posted
    // step, so the queue has to run before the bubble is gone.
    auto const run_dismissal = [](QuickActionBubble& t) {
        auto const& d = t.dismissals.back();
        run_quick_action_dismissal(*d.app, d.generation, [](std::chrono::nanoseconds) {});
        t.app->run_posted();
    };
    Case const cases[] = {
        { "three seconds later", run_dismissal },
        { "press in another program", [](QuickActionBubble& t) { t.app->desktop.press_outside(); } },
        { "press in one of our windows", [](QuickActionBubble& t) { t.app->desktop.press_inside(); } },
        { "its own button", [](QuickActionBubble& t) { t.bubble_panel()->press_button(); } },
        { "press on the pet",
            [](QuickActionBubble& t) {
                // (560, 440) is the middle of a 120 by 120 panel whose top left corner is (500,
                // 500). No Up event follows, because releasing the button would complete a click
                // and open a new bubble.
                t.pet_panel().send_mouse_at(NativeMouseEventKind::Down, { 560, 440 });
            } },
        { "pet hidden",
            [](QuickActionBubble& t) {
                ASSERT_TRUE(hide_native_desktop_pet(*t.app));
                t.app->run_posted();
            } },
        { "pet moved",
            [](QuickActionBubble& t) {
                ASSERT_TRUE(set_native_desktop_pet_position(*t.app, 10, 300));
                t.app->run_posted();
            } },
        { "following switched on",
            [](QuickActionBubble& t) {
                set_native_desktop_pet_follow(*t.app, true);
                t.app->run_posted();
            } },
    };
    for (auto const& c : cases) {
        // Each way of closing gets a fresh app and an empty dismissal list, so that
        // dismissals.back() belongs to this showing and the monitor lists hold nothing from the
        // case before.
        reset();
        app = testing::FakeApp::create();
        dismissals.clear();
        shown_pet();
        click_pet();
        ASSERT_TRUE(bubble_open()) << c.event;
        c.close(*this);
        EXPECT_FALSE(bubble_open()) << c.event;
        EXPECT_TRUE(app->desktop.global_monitors.empty()) << c.event;
        EXPECT_TRUE(app->desktop.local_window_monitors.empty()) << c.event;
    }
}

TEST_F(QuickActionBubble, a_press_on_its_own_window_is_left_to_the_button)
{
    shown_pet();
    click_pet();
    // The monitor for our own windows hears this press too and has to skip the bubble's window
    // number. Otherwise the bubble would close before its button could act.
    app->desktop.press_inside(bubble_panel()->window_number());
    EXPECT_TRUE(bubble_open());
}

TEST_F(QuickActionBubble, the_button_starts_focus_redraws_the_pet_and_closes)
{
    FakePanel& pet = shown_pet();
    click_pet();
    int const images = pet.image_updates;
    uint64_t const generation = dismissals.at(0).generation;

    bubble_panel()->press_button();
    auto snapshot = timer::current_managed_timer_snapshot(*app);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->phase, timer::TimerPhase::Focus);
    EXPECT_TRUE(snapshot->is_running);
    EXPECT_FALSE(app->events_named("timer:tick").empty());
    EXPECT_FALSE(bubble_open());
    EXPECT_EQ(NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), generation + 1);
    // The action and the close happen during the press, but the redraw is posted, so the new image
    // arrives when the queue runs.
    app->run_posted();
    EXPECT_EQ(pet.image_updates, images + 1);
}

TEST_F(QuickActionBubble, keeps_the_status_it_opened_with_when_the_timer_changes_meanwhile)
{
    shown_pet();
    click_pet(); // START FOCUS
    ASSERT_TRUE(timer::timer_start(*app, app->timer_state()));
    // A bubble opened now would read RESUME FOCUS. The open one keeps its title and its action,
    // and that action has to suit a paused focus phase as well as an idle timer.
    ASSERT_TRUE(timer::timer_pause(*app, app->timer_state()));
    EXPECT_EQ(shown_title(), "\u2003\u2003\u2003START FOCUS");
    bubble_panel()->press_button();
    // The focus action resumes the paused focus phase.
    auto snapshot = timer::current_managed_timer_snapshot(*app);
    EXPECT_TRUE(snapshot->is_running);
}

TEST_F(QuickActionBubble, a_failed_action_is_printed_and_the_bubble_closes_as_usual)
{
    shown_pet();
    click_pet();
    // Makes the timer event fail to go out, so the action reports an error. That must not keep the
    // bubble open.
    app->fail_emit = true;
    ::testing::internal::CaptureStderr();
    bubble_panel()->press_button();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "desktop pet quick action failed: Failed to emit timer event: event channel closed\n");
    EXPECT_FALSE(bubble_open());
}

TEST_F(QuickActionBubble, two_clicks_within_three_seconds_leave_the_second_bubble_to_its_own_timer)
{
    FakePanel& pet = shown_pet();
    click_pet();
    Point const second_click { 560, 440 };
    // The press closes the first bubble and the release opens a second with a new generation and
    // its own dismissal. The first dismissal then finds its number outdated and must leave the
    // second bubble open, or it would vanish early.
    pet.send_mouse_at(NativeMouseEventKind::Down, second_click);
    pet.send_mouse_at(NativeMouseEventKind::Up, second_click);
    ASSERT_EQ(dismissals.size(), 2u);
    EXPECT_TRUE(bubble_open());

    auto const no_sleep = [](std::chrono::nanoseconds) {};
    run_quick_action_dismissal(*app, dismissals[0].generation, no_sleep);
    app->run_posted();
    EXPECT_TRUE(bubble_open());
    uint64_t const current = NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load();
    EXPECT_EQ(current, dismissals[1].generation);

    run_quick_action_dismissal(*app, dismissals[1].generation, no_sleep);
    app->run_posted();
    EXPECT_FALSE(bubble_open());
    EXPECT_EQ(NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), current + 1);
}

TEST_F(QuickActionBubble, a_stale_close_leaves_a_newer_showing_alone)
{
    shown_pet();
    click_pet();
    uint64_t const first = dismissals.at(0).generation;
    // A number one below the current one stands for an earlier showing. The call must leave both
    // the bubble and the generation as they are.
    dismiss_native_desktop_pet_quick_action_if_current(first - 1);
    EXPECT_TRUE(bubble_open());
    EXPECT_EQ(NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), first);
}

TEST_F(QuickActionBubble, no_bubble_while_following_hidden_or_without_a_readable_timer)
{
    struct Case {
        char const* why;
        std::function<void(QuickActionBubble&)> arrange;
    };
    // In these cases the click stops before a showing begins, so not even a dismissal is recorded.
    // The hidden case sets the flag alone and leaves the panel in place, so the click can still be
    // delivered.
    Case const cases[] = {
        { "following", [](QuickActionBubble&) { NATIVE_DESKTOP_PET_FOLLOW_ENABLED = true; } },
        { "hidden", [](QuickActionBubble&) { NATIVE_DESKTOP_PET_VISIBLE = false; } },
        { "timer unreadable", [](QuickActionBubble& t) { t.app->timer_state().engine.poison(); } },
    };
    for (auto const& c : cases) {
        reset();
        app = testing::FakeApp::create();
        dismissals.clear();
        shown_pet();
        c.arrange(*this);
        click_pet();
        EXPECT_FALSE(bubble_open()) << c.why;
        EXPECT_TRUE(dismissals.empty()) << c.why;
        EXPECT_GT(pet::HAPPY_UNTIL_MS.load(), 0u) << c.why; // the pet is happy all the same
    }
}

TEST_F(QuickActionBubble, nothing_shows_for_a_pet_on_no_screen_but_the_dismissal_still_runs)
{
    // No screen contains this corner, so the bubble cannot be placed. The click has taken a
    // generation and recorded its dismissal all the same, and running that moves the generation on
    // by one.
    shown_pet({ 5000, 5000 });
    click_pet();
    EXPECT_FALSE(bubble_open());
    ASSERT_EQ(dismissals.size(), 1u);
    uint64_t const generation = dismissals[0].generation;
    run_quick_action_dismissal(*app, generation, [](std::chrono::nanoseconds) {});
    app->run_posted();
    EXPECT_EQ(NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), generation + 1);
}

TEST_F(QuickActionBubble, stays_inside_the_visible_frame_for_a_pet_at_the_top_of_the_screen)
{
    // A bubble 64 high placed wholly above a top edge of 875 would reach 875 + 64 = 939, so the
    // placement has to bring it down into the visible frame.
    shown_pet({ 1310, 875 });
    click_pet();
    ASSERT_TRUE(bubble_open());
    Rect const b = bubble_panel()->m_frame;
    Rect const v = app->desktop.screen_list[0].visible_frame;
    EXPECT_GE(b.x, v.x);
    EXPECT_LE(b.x + b.width, v.x + v.width);
    EXPECT_LE(b.y + b.height, v.y + v.height);
}

TEST_F(QuickActionBubble, the_dismissal_sleeps_three_seconds_then_posts_and_drops_a_failed_post)
{
    std::vector<std::chrono::nanoseconds> sleeps;
    run_quick_action_dismissal(*app, 7, [&](std::chrono::nanoseconds d) { sleeps.push_back(d); });
    EXPECT_EQ(sleeps, (std::vector<std::chrono::nanoseconds> { 3s }));
    // The step is queued although no bubble is open: whether generation 7 is still current is
    // decided when the step runs. A failed post below is simply dropped, without an exception.
    EXPECT_EQ(app->posted.size(), 1u);
    app->fail_post = true;
    run_quick_action_dismissal(*app, 7, [](std::chrono::nanoseconds) {});
}

TEST_F(QuickActionBubble, the_panel_is_made_once_and_reused)
{
    shown_pet();
    click_pet();
    FakePanel* first = bubble_panel();
    app->desktop.press_outside();
    click_pet();
    EXPECT_EQ(bubble_panel(), first);
    EXPECT_TRUE(bubble_open());
    EXPECT_EQ(app->desktop.panels.size(), 2u); // the pet and the bubble
}

} // namespace
} // namespace tindrel::window::desktop_pet
