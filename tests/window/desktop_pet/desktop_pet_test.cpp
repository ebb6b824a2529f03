/*
 * Drives the desktop pet's functions against a fake app and desktop and checks the stored state,
 * the queued steps and the panel. A call changes the global NATIVE_DESKTOP_PET_ atomics at once
 * but posts its panel work, so tests read the atomics first, then call run_posted() in place of
 * the main thread and look at the panel. A queued step can go stale in between, and several tests
 * provoke that with a flag or the visibility generation. Worker loops get an injected sleep that
 * records durations or throws to end the loop.
 */
#include "window/desktop_pet/desktop_pet.h"

#include "support/desktop_pet_fixture.h"
#include "timer/commands.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace tindrel::window::desktop_pet {
namespace {

using namespace std::chrono_literals;
using testing::DesktopPetTest;
using testing::FakeDesktop;
using testing::FakePanel;

// A fixed instant in milliseconds, used in place of the real clock so that a test can work out the
// expected behaviour and frame counter itself.
constexpr uint64_t T = 1'700'000'000'000;

TEST(PetCoordinate, rounds_halves_away_from_zero_and_saturates)
{
    struct Case {
        double value;
        int32_t stored;
    };
    constexpr double big = 1e12;
    // The halves tell this rule from its neighbours: half-to-even would give 10 and 20 for 10.5
    // and 20.5, and floor(x + 0.5) would give -10 for -10.5. The last three rows rule out a plain
    // cast, which C++ leaves undefined for NaN and out-of-range values.
    Case const cases[] = {
        { 10.5, 11 },
        { 20.5, 21 },
        { -10.5, -11 },
        { 0.4, 0 },
        { -0.4, 0 },
        { big, std::numeric_limits<int32_t>::max() },
        { -big, std::numeric_limits<int32_t>::min() },
        { std::nan(""), 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(round_pet_coordinate(c.value), c.stored) << c.value;
}

TEST(DesktopPetCountdown, shows_the_time_only_when_switched_on_and_the_timer_is_not_idle)
{
    timer::TimerSnapshot idle;
    idle.remaining_seconds = 1500;
    // 754 seconds are 12 * 60 + 34, hence "12:34". A paused phase still shows its time.
    timer::TimerSnapshot paused_focus { timer::TimerPhase::Focus, 754, 1500, 0, false, true };
    settings::AppSettings on;
    settings::AppSettings off;
    off.show_desktop_pet_countdown = false;

    EXPECT_EQ(desktop_pet_countdown(on, idle), std::nullopt);
    EXPECT_EQ(desktop_pet_countdown(on, std::nullopt), std::nullopt);
    EXPECT_EQ(desktop_pet_countdown(on, paused_focus), "12:34");
    EXPECT_EQ(desktop_pet_countdown(off, paused_focus), std::nullopt);
}

using DesktopPet = DesktopPetTest;

TEST_F(DesktopPet, the_first_frame_creates_the_panel_at_the_stored_corner)
{
    FakePanel& pet = shown_pet({ 300, 700 });
    ASSERT_EQ(app->desktop.panels.size(), 1u);
    EXPECT_EQ(pet.config.content_rect, (Rect { 0, 0, 120, 120 }));
    EXPECT_EQ(pet.config.level, 25);
    EXPECT_FALSE(pet.config.ignores_mouse_events);
    EXPECT_FALSE(pet.config.has_shadow);
    // The stored corner is the panel's top left with y growing upwards, while a frame's origin is
    // its bottom left: 700 - 120 = 580.
    EXPECT_EQ(pet.m_frame, (Rect { 300, 580, 120, 120 }));
    EXPECT_TRUE(pet.visible);
    EXPECT_EQ(pet.scaling, ImageScaling::None);
    EXPECT_EQ(pet.image.width, 120u);
    EXPECT_EQ(pet.image.height, 120u);
    EXPECT_EQ(native_desktop_pet_app(), app);
}

TEST_F(DesktopPet, a_position_stores_the_rounded_corner_and_moves_the_panel_exactly)
{
    FakePanel& pet = shown_pet();
    ASSERT_TRUE(set_native_desktop_pet_position(*app, 10.5, 20.5));
    // Read before run_posted(), because the corner is stored by the call itself. It is rounded to
    // 11 and 21, while the posted move keeps 10.5 and 20.5.
    EXPECT_EQ(NATIVE_DESKTOP_PET_X.load(), 11);
    EXPECT_EQ(NATIVE_DESKTOP_PET_Y.load(), 21);
    app->run_posted();
    EXPECT_EQ(pet.top_left_moves.back(), (Point { 10.5, 20.5 }));

    ASSERT_TRUE(set_native_desktop_pet_position(*app, -10.5, 0.4));
    EXPECT_EQ(NATIVE_DESKTOP_PET_X.load(), -11);
    EXPECT_EQ(NATIVE_DESKTOP_PET_Y.load(), 0);
}

TEST_F(DesktopPet, a_position_before_any_panel_only_changes_the_stored_corner)
{
    ASSERT_TRUE(set_native_desktop_pet_position(*app, 40, 400));
    app->run_posted();
    EXPECT_TRUE(app->desktop.panels.empty());
    EXPECT_FALSE(NATIVE_DESKTOP_PET_VISIBLE.load());

    ASSERT_TRUE(show_native_desktop_pet(*app));
    app->run_posted();
    EXPECT_EQ(pet_panel().m_frame, (Rect { 40, 280, 120, 120 }));
}

TEST_F(DesktopPet, hide_then_show_drops_every_frame_of_the_old_generation)
{
    FakePanel& pet = shown_pet();
    int const images = pet.image_updates;

    ASSERT_TRUE(schedule_native_desktop_pet_update_with_settings(
        *app, settings::AppSettings {}, T)); // rendered before the hide
    ASSERT_TRUE(hide_native_desktop_pet(*app));
    ASSERT_TRUE(show_native_desktop_pet(*app));
    // Queued: the old frame, the hide step, the new show's frame.
    ASSERT_EQ(app->posted.size(), 3u);
    app->run_posted();
    // Three steps run but one image is drawn. The first frame carries the generation from before
    // the hide and is dropped; the frame of the new show is the one that counts.
    EXPECT_EQ(pet.image_updates, images + 1);
    EXPECT_TRUE(pet.visible);
    EXPECT_EQ(app->desktop.panels.size(), 1u);
}

// The generation cannot reject this frame, since it was scheduled after the hide and matches. The
// visible flag has to be respected too, or a late frame would bring a hidden pet back.
TEST_F(DesktopPet, a_frame_rendered_while_hiding_is_dropped_though_it_carries_the_new_generation)
{
    FakePanel& pet = shown_pet();
    int const images = pet.image_updates;
    ASSERT_TRUE(hide_native_desktop_pet(*app));
    // The worker saw the pet visible before the hide and renders now, reading the new generation.
    ASSERT_TRUE(schedule_native_desktop_pet_update_with_settings(*app, settings::AppSettings {}, T));
    app->run_posted();
    EXPECT_EQ(pet.image_updates, images);
    EXPECT_FALSE(pet.visible);
}

TEST_F(DesktopPet, show_then_hide_before_the_first_frame_creates_no_panel)
{
    ASSERT_TRUE(show_native_desktop_pet(*app));
    ASSERT_TRUE(hide_native_desktop_pet(*app));
    app->run_posted();
    EXPECT_TRUE(app->desktop.panels.empty());
}

TEST_F(DesktopPet, hide_clears_the_flags_and_orders_the_panel_out)
{
    FakePanel& pet = shown_pet();
    // Set by hand so that the hide has something to clear. Left set, it would keep the follow poll
    // from posting after the next show.
    NATIVE_DESKTOP_PET_INTERACTING = true;
    uint64_t const bubble_generation = NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load();
    ASSERT_TRUE(hide_native_desktop_pet(*app));
    EXPECT_FALSE(NATIVE_DESKTOP_PET_VISIBLE.load());
    EXPECT_FALSE(NATIVE_DESKTOP_PET_INTERACTING.load());
    EXPECT_EQ(NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), bubble_generation + 1);
    EXPECT_TRUE(pet.visible); // until the main thread runs the step
    app->run_posted();
    EXPECT_FALSE(pet.visible);
}

TEST_F(DesktopPet, posting_failures_answer_their_texts_after_the_state_changed)
{
    app->fail_post = true;
    auto shown = show_native_desktop_pet(*app);
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "Failed to update native desktop pet: event loop is gone");
    // The flag is set before the post and not rolled back. An error therefore means that the panel
    // step was not queued, not that nothing changed; the corner and the hide below behave alike.
    EXPECT_TRUE(NATIVE_DESKTOP_PET_VISIBLE.load());

    auto placed = set_native_desktop_pet_position(*app, 5, 6);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "Failed to position native desktop pet: event loop is gone");
    EXPECT_EQ(NATIVE_DESKTOP_PET_X.load(), 5);

    auto hidden = hide_native_desktop_pet(*app);
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), "Failed to hide native desktop pet: event loop is gone");
    EXPECT_FALSE(NATIVE_DESKTOP_PET_VISIBLE.load());
}

TEST_F(DesktopPet, frames_draw_the_saved_look_and_the_countdown_of_a_running_phase)
{
    settings::AppSettings settings;
    settings.pet_species = settings::PetSpecies::Fox;
    settings.pixel_theme = settings::PixelTheme::Neon;
    settings.pet_opacity = 60;
    FakePanel& pet = shown_pet();
    ASSERT_TRUE(timer::timer_start(*app, app->timer_state()));
    ASSERT_TRUE(schedule_native_desktop_pet_update_with_settings(*app, settings, T));
    app->run_posted();

    // A running focus phase makes the pet walk. The 50 matches the default speed left in the
    // settings, and 25:00 is the full 1500 seconds of a phase just started.
    pet::PetBehavior const behavior = pet::PetBehavior::Walk;
    uint64_t const counter = pet::pet_frame_counter(T, canonical_pet::canonical_pet_frame_duration(behavior, 50));
    EXPECT_EQ(pet.image,
        render_desktop_pet_frame(
            settings::PetSpecies::Fox, behavior, counter, "25:00", settings::PixelTheme::Neon, 60));
}

TEST_F(DesktopPet, frames_of_an_unreadable_timer_have_no_countdown)
{
    FakePanel& pet = shown_pet();
    ASSERT_TRUE(timer::timer_start(*app, app->timer_state()));
    // The timer runs first, so a readable one would have put a countdown on the frame. Once
    // poisoned it cannot be read, and the frame is still drawn, as if there were no snapshot.
    app->timer_state().engine.poison();
    ASSERT_TRUE(schedule_native_desktop_pet_update_with_settings(*app, settings::AppSettings {}, T));
    app->run_posted();
    pet::PetBehavior const behavior = pet::select_pet_behavior(T, std::nullopt);
    uint64_t const counter = pet::pet_frame_counter(T, canonical_pet::canonical_pet_frame_duration(behavior, 50));
    EXPECT_EQ(pet.image,
        render_desktop_pet_frame(
            settings::PetSpecies::Tomato, behavior, counter, std::nullopt, settings::PixelTheme::Tomato, 100));
}

TEST_F(DesktopPet, nothing_is_created_off_the_main_thread_or_from_a_broken_frame)
{
    app->desktop.main_thread = false;
    EXPECT_FALSE(ns_image_from_frame(app->desktop, RgbaFrame { 1, 1, { 1, 2, 3, 4 } }));
    apply_native_desktop_pet_frame(app->desktop, RgbaFrame { 1, 1, { 1, 2, 3, 4 } }, 0, 0);
    EXPECT_EQ(native_desktop_surface(), nullptr);
    EXPECT_FALSE(screen_containing_point(app->desktop, 10, 10));

    app->desktop.main_thread = true;
    // Two RGBA pixels need eight bytes and four are given. Such a frame yields no image, and
    // applying it leaves no surface behind.
    EXPECT_FALSE(ns_image_from_frame(app->desktop, RgbaFrame { 2, 1, { 1, 2, 3, 4 } }));
    EXPECT_TRUE(ns_image_from_frame(app->desktop, RgbaFrame { 1, 1, { 1, 2, 3, 4 } }));
    apply_native_desktop_pet_frame(app->desktop, RgbaFrame { 2, 1, { 1, 2, 3, 4 } }, 0, 0);
    EXPECT_EQ(native_desktop_surface(), nullptr);
}

TEST_F(DesktopPet, the_screen_of_a_point_includes_its_left_and_bottom_edges_only)
{
    // The screens share the edge x = 100, so (100, 50) must belong to the second one alone. Its
    // right edge is 100 + 50 = 150, already outside, and y = 100 is the first screen's top edge,
    // outside as well.
    app->desktop.screen_list = { FakeDesktop::screen({ 0, 0, 100, 100 }, { 0, 0, 100, 90 }),
        FakeDesktop::screen({ 100, 0, 50, 100 }, { 100, 0, 50, 100 }) };
    EXPECT_EQ(screen_containing_point(app->desktop, 0, 0)->frame.x, 0);
    EXPECT_EQ(screen_containing_point(app->desktop, 100, 50)->frame.x, 100);
    EXPECT_FALSE(screen_containing_point(app->desktop, 150, 50));
    EXPECT_FALSE(screen_containing_point(app->desktop, 50, 100));
}

// Switches following on for each test and plays the poll worker by hand: a poll queues a step, and
// the panel moves when the queue runs.
class DesktopPetFollow : public DesktopPetTest {
protected:
    void SetUp() override
    {
        DesktopPetTest::SetUp();
        NATIVE_DESKTOP_PET_FOLLOW_ENABLED = true;
    }

    // One poll of the worker and the step it queued.
    void step()
    {
        native_desktop_pet_follow_poll(*app);
        app->run_posted();
    }
};

TEST_F(DesktopPetFollow, each_step_covers_22_percent_and_snaps_under_half_a_point)
{
    FakePanel& pet = shown_pet({ 500, 500 });
    // The target is 16 right of the pointer and 12 below it. The first step covers 100 * 0.22 = 22
    // and reaches 522; the second covers 78 * 0.22 = 17.16 and reaches 539.16, stored as 539. The
    // height is on target from the start.
    app->desktop.pointer = { 584, 512 }; // target top-left (600, 500)
    step();
    EXPECT_DOUBLE_EQ(pet.m_frame.x, 522);
    EXPECT_DOUBLE_EQ(pet.m_frame.y + 120, 500);
    step();
    EXPECT_DOUBLE_EQ(pet.m_frame.x, 539.16);
    EXPECT_EQ(NATIVE_DESKTOP_PET_X.load(), 539);

    int steps = 2;
    // An exact comparison can end this loop because the snap lands on 600 itself instead of
    // creeping towards it. The cap of 100 stops a run that fails to land.
    while (pet.m_frame.x != 600 && steps < 100) {
        double const before = 600 - pet.m_frame.x;
        step();
        ++steps;
        if (pet.m_frame.x != 600) {
            EXPECT_GE(before, 0.5);
        }
    }
    EXPECT_EQ(pet.m_frame.x, 600);
    EXPECT_EQ(NATIVE_DESKTOP_PET_X.load(), 600);
    EXPECT_EQ(NATIVE_DESKTOP_PET_Y.load(), 500);
}

TEST_F(DesktopPetFollow, the_target_keeps_the_whole_panel_in_the_visible_frame)
{
    struct Case {
        Rect visible;
        Point pointer;
        Point target;
    };
    // The target is the pointer plus (16, -12), held inside the visible frame. Right edge: 1430 +
    // 16 exceeds 1440 - 120 = 1320. Bottom edge: a top of 100 - 12 = 88 is too low, so it rises to
    // 80 + 120 = 200. Third row: 899 - 12 = 887 fits under 900 and stays. The last frame, 100 by
    // 90, cannot hold 120 by 120, so the corner becomes (0, 90).
    Case const cases[] = {
        { { 0, 0, 1440, 875 }, { 1430, 400 }, { 1320, 388 } }, // right edge
        { { 0, 80, 1440, 820 }, { 300, 100 }, { 316, 200 } }, // bottom edge
        { { 0, 80, 1440, 820 }, { 300, 899 }, { 316, 887 } },
        { { 0, 0, 100, 90 }, { 50, 50 }, { 0, 90 } }, // smaller than the panel: pinned left and top
    };
    for (auto const& c : cases) {
        reset();
        NATIVE_DESKTOP_PET_FOLLOW_ENABLED = true;
        app->desktop.screen_list = { FakeDesktop::screen({ 0, 0, 1440, 900 }, c.visible) };
        FakePanel& pet = shown_pet(c.target);
        // Starting on the target: a step lands on it and stays.
        app->desktop.pointer = c.pointer;
        step();
        EXPECT_EQ(pet.top_left_moves.back(), c.target) << c.pointer.x << "," << c.pointer.y;
    }
}

TEST_F(DesktopPetFollow, a_pointer_on_no_screen_moves_nothing_but_clears_the_pending_flag)
{
    FakePanel& pet = shown_pet();
    size_t const moves = pet.top_left_moves.size();
    app->desktop.pointer = { 5000, 5000 };
    step();
    EXPECT_EQ(pet.top_left_moves.size(), moves);
    // The step clears the flag even when it moves nothing. Left set, it would keep later polls
    // from queuing a step, and the pet would stop following.
    EXPECT_FALSE(NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING.load());
}

TEST_F(DesktopPetFollow, keeps_at_most_one_step_queued_and_retries_after_a_failed_post)
{
    shown_pet();
    native_desktop_pet_follow_poll(*app);
    native_desktop_pet_follow_poll(*app);
    EXPECT_EQ(app->posted.size(), 1u);
    EXPECT_TRUE(NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING.load());
    app->run_posted();
    EXPECT_FALSE(NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING.load());

    app->fail_post = true;
    // After a failed post there is no queued step to clear the pending flag, so the poll has to
    // clear it itself or following would stall.
    native_desktop_pet_follow_poll(*app);
    EXPECT_FALSE(NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING.load());
}

TEST_F(DesktopPetFollow, posts_nothing_unless_following_a_shown_pet_that_nobody_holds)
{
    shown_pet();
    struct Case {
        bool follow;
        bool visible;
        bool interacting;
    };
    // Each row changes one flag of the working combination (following, visible, not held), so each
    // condition is shown to block the post on its own.
    Case const cases[] = { { false, true, false }, { true, false, false }, { true, true, true } };
    for (auto const& c : cases) {
        NATIVE_DESKTOP_PET_FOLLOW_ENABLED = c.follow;
        NATIVE_DESKTOP_PET_VISIBLE = c.visible;
        NATIVE_DESKTOP_PET_INTERACTING = c.interacting;
        native_desktop_pet_follow_poll(*app);
        EXPECT_TRUE(app->posted.empty());
    }
}

TEST_F(DesktopPetFollow, a_queued_step_does_nothing_once_the_pet_is_held_or_a_new_generation_began)
{
    FakePanel& pet = shown_pet();
    app->desktop.pointer = { 100, 100 };
    size_t const moves = pet.top_left_moves.size();

    native_desktop_pet_follow_poll(*app);
    // The poll has already passed its checks, so the step must test again when it runs. It clears
    // the pending flag although it gives up.
    NATIVE_DESKTOP_PET_INTERACTING = true;
    app->run_posted();
    EXPECT_EQ(pet.top_left_moves.size(), moves);
    EXPECT_FALSE(NATIVE_DESKTOP_PET_FOLLOW_UPDATE_PENDING.load());

    NATIVE_DESKTOP_PET_INTERACTING = false;
    native_desktop_pet_follow_poll(*app);
    NATIVE_DESKTOP_PET_VISIBILITY_GENERATION.fetch_add(1);
    app->run_posted();
    EXPECT_EQ(pet.top_left_moves.size(), moves);
}

TEST_F(DesktopPet, the_follow_worker_sleeps_on_its_flags_until_a_shown_pet_follows)
{
    std::atomic<int> sleeps { 0 };
    auto sleep = [&](std::chrono::nanoseconds) {
        sleeps.fetch_add(1);
        // The worker loops without end, and throwing from its sleep is how the test stops it.
        // EXPECT_THROW sits inside the thread because an exception that leaves a thread function
        // terminates the program.
        throw std::runtime_error("stop the worker");
    };
    std::thread worker([&] { EXPECT_THROW(run_native_desktop_pet_follow_worker(app, sleep), std::runtime_error); });
    shown_pet();
    EXPECT_EQ(sleeps.load(), 0) << "a pet that does not follow wakes nobody";
    set_native_desktop_pet_follow(*app, true);
    worker.join();
    EXPECT_EQ(sleeps.load(), 1);
}

TEST_F(DesktopPet, the_animation_worker_sleeps_on_the_visibility_flag_while_the_pet_is_hidden)
{
    std::atomic<int> sleeps { 0 };
    PetWorkerClock clock;
    clock.now_ms = [] { return T; };
    clock.sleep = [&](std::chrono::nanoseconds) {
        sleeps.fetch_add(1);
        throw std::runtime_error("stop the worker");
    };
    std::thread worker([&] { EXPECT_THROW(run_native_desktop_pet_worker(app, clock), std::runtime_error); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sleeps.load(), 0) << "a hidden pet wakes nobody";
    shown_pet();
    worker.join();
    EXPECT_EQ(sleeps.load(), 1);
}

TEST_F(DesktopPet, the_follow_worker_polls_every_40_ms)
{
    NATIVE_DESKTOP_PET_FOLLOW_ENABLED = true;
    shown_pet();
    std::vector<std::chrono::nanoseconds> sleeps;
    auto sleep = [&](std::chrono::nanoseconds d) {
        // Recorded before the throw, so the third sleep counts too. Running the queue after the
        // other two clears the pending flag, as the main thread would between polls.
        sleeps.push_back(d);
        if (sleeps.size() == 3)
            throw std::runtime_error("stop the worker");
        app->run_posted();
    };
    EXPECT_THROW(run_native_desktop_pet_follow_worker(app, sleep), std::runtime_error);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::nanoseconds> { 40ms, 40ms, 40ms }));
}

TEST_F(DesktopPet, the_animation_worker_sleeps_a_frame_and_posts_only_while_the_pet_is_shown)
{
    uint64_t now = T;
    std::vector<std::chrono::nanoseconds> sleeps;
    PetWorkerClock clock;
    clock.now_ms = [&] { return now; };
    clock.sleep = [&](std::chrono::nanoseconds d) {
        sleeps.push_back(d);
        now += 600;
    };

    native_desktop_pet_worker_pass(*app, clock);
    EXPECT_TRUE(app->posted.empty());

    FakePanel& pet = shown_pet();
    int const images = pet.image_updates;
    native_desktop_pet_worker_pass(*app, clock);
    EXPECT_EQ(app->run_posted(), 1u);
    EXPECT_EQ(pet.image_updates, images + 1);
    auto const idle = canonical_pet::canonical_pet_frame_duration(pet::PetBehavior::Idle, 50);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::nanoseconds> { idle, idle }));
}

TEST_F(DesktopPet, the_animation_worker_reads_the_speed_from_the_settings_file)
{
    auto path = settings::settings_file_path(*app);
    ASSERT_TRUE(path);
    std::filesystem::create_directories(path->parent_path());
    settings::AppSettings fast;
    fast.pet_speed = 100;
    ASSERT_TRUE(settings::write_json_atomically(*path, to_json(fast)));

    std::vector<std::chrono::nanoseconds> sleeps;
    PetWorkerClock clock;
    clock.now_ms = [] { return T; };
    clock.sleep = [&](std::chrono::nanoseconds d) { sleeps.push_back(d); };
    // The pet is hidden and no settings are passed in, so the speed of 100 can reach the sleep
    // through the saved file.
    native_desktop_pet_worker_pass(*app, clock);
    EXPECT_EQ(sleeps,
        (std::vector<std::chrono::nanoseconds> {
            canonical_pet::canonical_pet_frame_duration(pet::PetBehavior::Idle, 100) }));
}

} // namespace
} // namespace tindrel::window::desktop_pet
