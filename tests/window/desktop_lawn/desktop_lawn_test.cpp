/*
 * Runs the lawn against a fake desktop: progress, texture size and fade are checked as plain
 * functions, the rest through panels. Showing, hiding, frames and hover steps are posted to the
 * app's queue and take effect when run_posted() drains it, so a test can change state between the
 * two. The strip, the pet, the settings copy, the generation and the pending flag are shared state
 * outside the fixture, which the tests read directly.
 */
#include "window/desktop_lawn/desktop_lawn.h"

#include "support/desktop_pet_fixture.h"
#include "timer/commands.h"
#include "window/canonical_pet/canonical_pet.h"
#include "window/desktop_lawn/desktop_lawn_image.h"
#include "window/desktop_pet/desktop_pet_image.h"
#include "window/settings/settings_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace tindrel::window::desktop_lawn {
namespace {

using namespace std::chrono_literals;
using testing::DesktopPetTest;
using testing::FakeDesktop;
using testing::FakePanel;

// A fixed time in milliseconds, so that the pet's frame counter is the same on each run.
constexpr uint64_t T = 1'700'000'000'000;

TEST(LawnProgress, is_the_elapsed_share_of_the_phase)
{
    using timer::TimerPhase;
    // The snapshot's second and third values are the seconds left and the total: 375 of 1500 left
    // gives 1125 / 1500 = 0.75, running or paused. A total of 0 must not be divided by, and more
    // time left than the total gives 0, not a negative share.
    struct Case {
        std::optional<timer::TimerSnapshot> snapshot;
        double progress;
    };
    Case const cases[] = {
        { std::nullopt, 0 },
        { timer::TimerSnapshot { TimerPhase::Idle, 1500, 1500, 0, false, false }, 0 },
        { timer::TimerSnapshot { TimerPhase::Focus, 375, 1500, 0, true, false }, 0.75 },
        { timer::TimerSnapshot { TimerPhase::Focus, 375, 1500, 0, false, true }, 0.75 },
        { timer::TimerSnapshot { TimerPhase::Focus, 0, 0, 0, true, false }, 0 },
        { timer::TimerSnapshot { TimerPhase::Focus, 2000, 1500, 0, true, false }, 0 },
        { timer::TimerSnapshot { TimerPhase::ShortBreak, 0, 300, 0, false, false }, 1 },
    };
    for (auto const& c : cases)
        EXPECT_DOUBLE_EQ(lawn_progress(c.snapshot), c.progress);
}

TEST(LawnTexture, is_the_rounded_strip_size_and_at_least_one_pixel)
{
    EXPECT_EQ(lawn_texture_dimension(1439.6), 1440u);
    EXPECT_EQ(lawn_texture_dimension(16), 16u);
    // A half rounds up, and the minimum of 1 applies after rounding, since 0.3 would otherwise
    // become 0.
    EXPECT_EQ(lawn_texture_dimension(2.5), 3u);
    EXPECT_EQ(lawn_texture_dimension(0.3), 1u);
    EXPECT_EQ(lawn_texture_dimension(0), 1u);
    EXPECT_EQ(lawn_texture_dimension(-4), 1u);
    // NaN has to be caught before the conversion, as turning it into an integer is undefined in
    // C++.
    EXPECT_EQ(lawn_texture_dimension(std::nan("")), 1u);
}

TEST(LawnHover, fades_in_steps_of_0_26_and_lands_on_the_target)
{
    std::vector<double> out { 0.98 };
    // The exact comparison demands that the fade land on its target; the size limit turns a fade
    // that misses it into a failed size check instead of an endless loop.
    while (out.back() != LAWN_PET_HOVER_OPACITY && out.size() < 10)
        out.push_back(lawn_pet_hover_opacity(out.back(), true));
    std::vector<double> in { out.back() };
    while (in.back() != LAWN_PET_OPACITY && in.size() < 10)
        in.push_back(lawn_pet_hover_opacity(in.back(), false));

    // The last step of both ways is cut short: 0.46 - 0.26 would be 0.20 but stops at 0.22, and
    // 0.74 + 0.26 would be 1.00 but stops at 0.98.
    std::vector<double> const expected_out { 0.98, 0.72, 0.46, 0.22 };
    std::vector<double> const expected_in { 0.22, 0.48, 0.74, 0.98 };
    // Both sizes must match before the loop below, which indexes four vectors with one counter.
    ASSERT_EQ(out.size(), expected_out.size());
    ASSERT_EQ(in.size(), expected_in.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i], expected_out[i], 1e-12);
        EXPECT_NEAR(in[i], expected_in[i], 1e-12);
    }
}

// Whether the thread sleeps in the kernel (state S), as a worker waiting on its flag does.
bool thread_is_blocked(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread's name stands in parentheses and may itself contain spaces or parentheses, so the
    // last ") " is the one before the state letter. If the file could not be read, the text is
    // empty and the answer is false.
    auto const after_name = text.rfind(") ");
    return after_name != std::string::npos && text.size() > after_name + 2 && text[after_name + 2] == 'S';
}

// Adds short steps for showing, drawing and hovering to the desktop pet fixture. An ASSERT that
// fails inside one of these helpers leaves the helper, not the test that called it.
class DesktopLawn : public DesktopPetTest {
protected:
    void show()
    {
        // This call only queues the first frame; the panels come into being when the queue runs.
        ASSERT_TRUE(show_native_desktop_lawn(*app));
        app->run_posted();
    }

    // One frame with the lawn's copy of the settings, as the worker draws it.
    void frame(uint64_t now_ms = T)
    {
        // value() throws when no settings copy has been stored, so show() or save_position() has
        // to come first.
        ASSERT_TRUE(
            schedule_native_desktop_lawn_update_with_settings(*app, native_desktop_lawn_settings().value(), now_ms));
        app->run_posted();
    }

    // The cast is unchecked and relies on the fake desktop having made the panel. Call this and
    // pet() only after a frame has created the panels.
    FakePanel& strip() { return static_cast<FakePanel&>(*native_desktop_lawn_surface()->panel); }
    FakePanel& pet() { return static_cast<FakePanel&>(*native_desktop_lawn_pet_surface()->panel); }

    void hover_step()
    {
        // The poll queues one fade step at most; running the queue applies it, so a call moves the
        // alpha by up to 0.26.
        native_desktop_lawn_hover_poll(*app);
        app->run_posted();
    }

    void save_position(settings::LawnPosition position)
    {
        // The other settings keep their defaults. Only the copy changes, so the new edge shows at
        // the next frame().
        settings::AppSettings settings;
        settings.lawn_position = position;
        store_native_desktop_lawn_settings(settings);
    }
};

TEST_F(DesktopLawn, the_first_frame_lays_both_click_through_panels_along_the_bottom)
{
    show();
    // Stops here if a panel is missing, because strip() and pet() would go on to dereference it.
    ASSERT_EQ(app->desktop.panels.size(), 2u);
    Rect const v = app->desktop.screen_list[0].visible_frame;
    LawnLayout const layout = lawn_layout_for_pet(v.x, v.y, v.width, v.height, settings::LawnPosition::Bottom, 0);

    EXPECT_TRUE(strip().config.ignores_mouse_events);
    EXPECT_EQ(strip().config.level, 25);
    EXPECT_EQ(strip().m_frame, (Rect { layout.strip.x, layout.strip.y, layout.strip.width, layout.strip.height }));
    EXPECT_EQ(strip().content_frame, (Rect { 0, 0, layout.strip.width, layout.strip.height }));
    // The texture has whole pixels while the strip may have a fractional size, so the image is
    // stretched to fill it on both axes.
    EXPECT_EQ(strip().scaling, ImageScaling::AxesIndependently);
    EXPECT_EQ(strip().image, render_lawn_frame(1440, 16, settings::LawnPosition::Bottom));
    EXPECT_TRUE(strip().visible);

    EXPECT_TRUE(pet().config.ignores_mouse_events);
    EXPECT_EQ(pet().m_frame, (Rect { layout.pet.x, layout.pet.y, 120, 120 }));
    EXPECT_EQ(pet().scaling, ImageScaling::None);
    EXPECT_DOUBLE_EQ(pet().alpha, 0.98);
    EXPECT_TRUE(pet().visible);
    EXPECT_TRUE(native_desktop_lawn_settings().has_value());
}

TEST_F(DesktopLawn, the_pet_walks_the_strip_with_the_phase_and_never_shows_the_countdown)
{
    show();
    {
        // The inner block gives the engine's lock back before frame() runs, as the frame depends
        // on the timer's progress.
        auto engine = app->timer_state().engine.lock();
        engine->start();
        engine->tick_elapsed(1125); // 375 s of 1500 left
    }
    frame();
    Rect const v = app->desktop.screen_list[0].visible_frame;
    LawnLayout const layout = lawn_layout_for_pet(v.x, v.y, v.width, v.height, settings::LawnPosition::Bottom, 0.75);
    EXPECT_EQ(pet().m_frame.x, layout.pet.x);

    pet::PetBehavior const behavior = pet::PetBehavior::Walk;
    // The counter must use the same T that frame() passes by default. The countdown argument is
    // std::nullopt although the timer is running, so an image with digits in it would not compare
    // equal.
    RgbaFrame const drawn = desktop_pet::render_desktop_pet_frame(settings::PetSpecies::Tomato, behavior,
        pet::pet_frame_counter(T, canonical_pet::canonical_pet_frame_duration(behavior, 50)), std::nullopt,
        settings::PixelTheme::Tomato, 100);
    EXPECT_EQ(pet().image, drawn);
    // The shift follows from the visible pixels of this very drawing, so the expected offset has
    // to be computed from the same frame.
    LawnPetOffset const offset = lawn_pet_image_offset(drawn, settings::LawnPosition::Bottom, 0.75);
    EXPECT_EQ(pet().content_frame, (Rect { offset.dx, offset.dy, 120, 120 }));
}

TEST_F(DesktopLawn, the_texture_is_rendered_again_only_when_its_size_or_edge_changes)
{
    show();
    EXPECT_EQ(strip().image_updates, 1);
    frame();
    // Five seconds later the pet may have a new picture, but time plays no part in the strip's
    // texture.
    frame(T + 5'000);
    EXPECT_EQ(strip().image_updates, 1);

    // The left edge swaps the sides: 16 wide and as tall as the visible frame, 875.
    save_position(settings::LawnPosition::Left);
    frame();
    EXPECT_EQ(strip().image_updates, 2);
    EXPECT_EQ(strip().image, render_lawn_frame(16, 875, settings::LawnPosition::Left));
    EXPECT_EQ(native_desktop_lawn_surface()->position, settings::LawnPosition::Left);
    frame();
    EXPECT_EQ(strip().image_updates, 2);

    // A new visible frame of the same rounded size keeps the texture.
    app->desktop.screen_list = { FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0.2, 1440, 875.3 }) };
    // 875.3 rounds to 875, the height already drawn.
    frame();
    EXPECT_EQ(strip().image_updates, 2);
    app->desktop.screen_list = { FakeDesktop::screen({ 0, 0, 1440, 900 }, { 0, 0, 1440, 850 }) };
    frame();
    EXPECT_EQ(strip().image_updates, 3);
    EXPECT_EQ(native_desktop_lawn_surface()->texture_height, 850u);
}

TEST_F(DesktopLawn, hover_fades_only_the_pet_under_the_pointer)
{
    show();
    Rect const p = pet().m_frame;
    app->desktop.pointer = { p.x + 60, p.y + 60 };
    std::vector<double> seen;
    // 0.98 falls to 0.72, 0.46 and 0.22; the fourth round shows that it then stays there.
    for (int i = 0; i < 4; ++i) {
        hover_step();
        seen.push_back(pet().alpha);
    }
    EXPECT_NEAR(seen[0], 0.72, 1e-12);
    EXPECT_NEAR(seen[1], 0.46, 1e-12);
    EXPECT_DOUBLE_EQ(seen[2], 0.22);
    EXPECT_DOUBLE_EQ(seen[3], 0.22);

    // Over the strip but off the pet: back to full.
    Rect const s = strip().m_frame;
    // With the timer idle the pet stands at the strip's left end, so a point 5 from the right end
    // is clear of it.
    app->desktop.pointer = { s.x + s.width - 5, s.y + 5 };
    hover_step();
    EXPECT_NEAR(pet().alpha, 0.48, 1e-12);
    EXPECT_EQ(strip().alpha, 1.0); // the strip never fades
}

TEST_F(DesktopLawn, the_pet_frame_includes_its_left_and_bottom_edges_only)
{
    show();
    Rect const p = pet().m_frame;
    app->desktop.pointer = { p.x, p.y };
    hover_step();
    EXPECT_NEAR(pet().alpha, 0.72, 1e-12);

    // Starts over at full opacity; otherwise a fade back in could not be told from no fade. The
    // rectangle p is a copy and outlives the reset.
    reset();
    show();
    // The right edge lies outside: with a width of 120, the pet covers x up to but not including
    // p.x + 120.
    app->desktop.pointer = { p.x + 120, p.y + 60 };
    hover_step();
    EXPECT_DOUBLE_EQ(pet().alpha, 0.98);
}

TEST_F(DesktopLawn, hiding_a_faded_pet_brings_it_back_at_full_opacity)
{
    show();
    app->desktop.pointer = { pet().m_frame.x + 10, pet().m_frame.y + 10 };
    // Two steps take the pet to 0.46, well below the value it has to come back with.
    hover_step();
    hover_step();
    ASSERT_TRUE(hide_native_desktop_lawn(*app));
    app->run_posted();
    EXPECT_FALSE(pet().visible);
    EXPECT_FALSE(strip().visible);
    EXPECT_DOUBLE_EQ(pet().alpha, 0.98);
    // The surface keeps its own opacity besides the panel's alpha, and both have to be put back
    // together.
    EXPECT_DOUBLE_EQ(native_desktop_lawn_pet_surface()->opacity, 0.98);

    // Takes the pointer off the pet, so that hovering has no part in the next check.
    app->desktop.pointer = { 0, 890 };
    show();
    EXPECT_TRUE(pet().visible);
    EXPECT_DOUBLE_EQ(pet().alpha, 0.98);
}

TEST_F(DesktopLawn, show_then_hide_before_the_first_frame_creates_no_panel)
{
    ASSERT_TRUE(show_native_desktop_lawn(*app));
    ASSERT_TRUE(hide_native_desktop_lawn(*app));
    // The first frame is still queued when the lawn is hidden, and must see that it is out of date
    // before it creates anything.
    app->run_posted();
    EXPECT_TRUE(app->desktop.panels.empty());
    EXPECT_TRUE(native_desktop_lawn_settings().has_value()); // the copy stays
}

TEST_F(DesktopLawn, frames_and_hover_steps_of_an_old_generation_do_nothing)
{
    show();
    app->desktop.pointer = { pet().m_frame.x + 10, pet().m_frame.y + 10 };
    native_desktop_lawn_hover_poll(*app);
    ASSERT_TRUE(schedule_native_desktop_lawn_update_with_settings(*app, settings::AppSettings {}, T));
    int const images = pet().image_updates;
    // Both the hover step and the frame were queued under the old generation. Raising it before
    // the queue runs is what makes them stale.
    NATIVE_DESKTOP_LAWN_VISIBILITY_GENERATION.fetch_add(1);
    app->run_posted();
    EXPECT_DOUBLE_EQ(pet().alpha, 0.98);
    EXPECT_EQ(pet().image_updates, images);
    // A dropped step must clear the flag too, or later polls would take it for still queued and
    // post nothing.
    EXPECT_FALSE(NATIVE_DESKTOP_LAWN_HOVER_UPDATE_PENDING.load());
}

TEST_F(DesktopLawn, no_main_screen_drops_the_frame)
{
    app->desktop.screen_list.clear();
    // Showing still succeeds without a screen; it is the queued frame that gives up.
    show();
    EXPECT_TRUE(app->desktop.panels.empty());
}

TEST_F(DesktopLawn, show_falls_back_to_the_defaults_when_the_settings_cannot_be_read)
{
    auto path = settings::settings_file_path(*app);
    // Valid JSON, but an array where the settings need an object.
    ASSERT_TRUE(settings::write_json_atomically(*path, Json::array({ 1, 2, "x" })));
    show();
    EXPECT_EQ(native_desktop_lawn_settings(), settings::AppSettings {});
}

TEST_F(DesktopLawn, posting_failures_answer_their_texts)
{
    app->fail_post = true;
    auto shown = show_native_desktop_lawn(*app);
    // Must hold before error() is read, which has a meaning only for a failed result.
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "Failed to update native desktop lawn: event loop is gone");
    auto hidden = hide_native_desktop_lawn(*app);
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), "Failed to hide native desktop lawn: event loop is gone");
    // Hiding takes effect on the flag even though its own post failed.
    EXPECT_FALSE(NATIVE_DESKTOP_LAWN_VISIBLE.load());
}

TEST_F(DesktopLawn, the_worker_sleeps_on_the_flag_while_hidden_and_draws_from_the_copy_while_shown)
{
    uint64_t now = T;
    std::vector<std::chrono::nanoseconds> sleeps;
    // A clock under the test's control: sleeping returns at once, records the wait and moves the
    // time on by 100 ms.
    desktop_pet::PetWorkerClock clock;
    clock.now_ms = [&] { return now; };
    clock.sleep = [&](std::chrono::nanoseconds d) {
        sleeps.push_back(d);
        now += 100;
    };
    // A hidden pass blocks until the lawn is shown, without a timed sleep, and draws nothing.
    std::atomic<pid_t> worker_id { 0 };
    // The pass runs on a second thread because it blocks while the lawn is hidden. It first
    // publishes its kernel thread id, which thread_is_blocked() needs.
    std::thread hidden_pass([&] {
        worker_id = ::gettid();
        native_desktop_lawn_worker_pass(*app, clock);
    });
    // Without this wait show() could come first, and the pass would find the lawn visible and not
    // block at all. An id of 0 means the thread has not started yet.
    while (!worker_id || !thread_is_blocked(worker_id))
        std::this_thread::yield();
    show();
    // Has to come before sleeps is read, as the other thread may write to it without a lock.
    hidden_pass.join();
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(app->posted.empty());

    // The file says fox; the copy, which the worker reads, says pig at full speed.
    settings::AppSettings file;
    file.pet_species = settings::PetSpecies::Fox;
    ASSERT_TRUE(settings::write_json_atomically(*settings::settings_file_path(*app), to_json(file)));
    settings::AppSettings copy;
    copy.pet_species = settings::PetSpecies::Pig;
    copy.pet_speed = 100;
    store_native_desktop_lawn_settings(copy);

    // The lawn is visible now, so this pass can run on the test's own thread without blocking.
    native_desktop_lawn_worker_pass(*app, clock);
    auto const duration = canonical_pet::canonical_pet_frame_duration(pet::PetBehavior::Idle, 100);
    EXPECT_EQ(sleeps.back(), duration);
    EXPECT_EQ(app->run_posted(), 1u);
    // The sleep has moved now on, and the drawing is expected to use the time after it.
    EXPECT_EQ(pet().image,
        desktop_pet::render_desktop_pet_frame(settings::PetSpecies::Pig, pet::PetBehavior::Idle,
            pet::pet_frame_counter(now, duration), std::nullopt, settings::PixelTheme::Tomato, 100));
}

TEST_F(DesktopLawn, a_poisoned_settings_lock_is_used_all_the_same)
{
    NATIVE_DESKTOP_LAWN_SETTINGS.poison();
    settings::AppSettings settings;
    // Top is not the edge that a first frame with default settings uses, so a default value coming
    // back would not pass.
    settings.lawn_position = settings::LawnPosition::Top;
    store_native_desktop_lawn_settings(settings);
    EXPECT_EQ(native_desktop_lawn_settings(), settings);
}

TEST_F(DesktopLawn, the_hover_worker_keeps_one_step_queued_and_none_while_hidden)
{
    native_desktop_lawn_hover_poll(*app);
    EXPECT_TRUE(app->posted.empty());
    show();
    // The first poll sets the pending flag and the second finds it set, which keeps a slow main
    // thread from piling up steps.
    native_desktop_lawn_hover_poll(*app);
    native_desktop_lawn_hover_poll(*app);
    EXPECT_EQ(app->posted.size(), 1u);
    app->run_posted();
    EXPECT_FALSE(NATIVE_DESKTOP_LAWN_HOVER_UPDATE_PENDING.load());

    app->fail_post = true;
    native_desktop_lawn_hover_poll(*app);
    // A step that could not be posted will not run and so cannot clear the flag itself; the poll
    // has to do it.
    EXPECT_FALSE(NATIVE_DESKTOP_LAWN_HOVER_UPDATE_PENDING.load());

    std::vector<std::chrono::nanoseconds> sleeps;
    auto sleep = [&](std::chrono::nanoseconds d) {
        sleeps.push_back(d);
        // The worker loops without an end of its own, so the second sleep throws to get out, after
        // being recorded. Posting still fails here, and the loop goes on regardless.
        if (sleeps.size() == 2)
            throw std::runtime_error("stop the worker");
    };
    EXPECT_THROW(run_native_desktop_lawn_hover_worker(app, sleep), std::runtime_error);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::nanoseconds> { 40ms, 40ms }));
}

} // namespace
} // namespace tindrel::window::desktop_lawn
