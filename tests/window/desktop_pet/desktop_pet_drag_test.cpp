/*
 * Sends presses, drags and releases to a fake pet panel and checks where it ends up and whether
 * the release counts as a click. A press marks the pet as held, drags move it once the pointer is
 * far enough, and the release clears the mark and either opens the bubble or leaves the pet where
 * it is. Position, happy time and bubble generation are globals shared with other workers, so the
 * tests read them next to the panel's own frame.
 */
#include "window/desktop_pet/desktop_pet_drag.h"

#include "support/desktop_pet_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tindrel::window::desktop_pet {
namespace {

using testing::DesktopPetTest;
using testing::FakePanel;

constexpr uint64_t T = 1'700'000'000'000;

using DesktopPetDrag = DesktopPetTest;

TEST_F(DesktopPetDrag, a_press_that_ends_within_5_points_is_a_click)
{
    // The limit is inclusive: exactly 5 points is still a click.
    struct Case {
        double moved;
        bool click;
    };
    // Released where the pointer got to, without a drag event on the way.
    Case const cases[] = { { 0, true }, { 3, true }, { 5, true }, { 6, false } };
    for (auto const& c : cases) {
        // Starts afresh for each case, since a happy time left by an earlier click would make the
        // 6-point case look like one.
        reset();
        app->posted.clear();
        FakePanel& pet = shown_pet({ 500, 500 });
        // The panel's top left is (500, 500) and y grows upward, so a 120-point panel reaches down
        // to 380 and this is its centre.
        Point const grab { 560, 440 };
        pet.send_mouse_at(NativeMouseEventKind::Down, grab);
        EXPECT_TRUE(NATIVE_DESKTOP_PET_INTERACTING.load());
        pet.send_mouse_at(NativeMouseEventKind::Up, { grab.x + c.moved, grab.y });

        EXPECT_FALSE(NATIVE_DESKTOP_PET_INTERACTING.load());
        EXPECT_EQ(pet::HAPPY_UNTIL_MS.load() > 0, c.click) << c.moved;
        EXPECT_EQ(bubble_open(), c.click) << c.moved;
        EXPECT_EQ(pet.m_frame.x, 500) << c.moved; // never moved
    }
}

TEST_F(DesktopPetDrag, a_click_makes_every_pet_happy_for_1400_ms)
{
    PetDragState state;
    NativeMouseEvent const at_grab { NativeMouseEventKind::Up, { 10, 10 }, { 0, 0 } };
    // Called directly rather than through the panel, so that the time is T and the deadline can be
    // checked to the millisecond.
    native_desktop_pet_mouse_up(state, at_grab, T);
    EXPECT_EQ(pet::HAPPY_UNTIL_MS.load(), T + 1'400);
    EXPECT_EQ(pet::LAST_MENU_BAR_INTERACTION_MS.load(), T);
    EXPECT_EQ(pet::select_pet_behavior(T + 1'399, std::nullopt), pet::PetBehavior::Happy);
}

TEST_F(DesktopPetDrag, a_click_of_a_pet_never_shown_requests_no_bubble)
{
    PetDragState state;
    native_desktop_pet_mouse_up(state, { NativeMouseEventKind::Up, {}, {} }, T);
    EXPECT_EQ(pet::HAPPY_UNTIL_MS.load(), T + 1'400);
    EXPECT_TRUE(dismissals.empty());
}

TEST_F(DesktopPetDrag, dragging_follows_the_pointer_in_steps_of_just_over_5_points)
{
    FakePanel& pet = shown_pet({ 500, 500 });
    Point const grab { 560, 440 };
    pet.send_mouse_at(NativeMouseEventKind::Down, grab);
    std::vector<double> lefts;
    // Nothing moves until the pointer is more than 5 points from where the panel last followed it:
    // at 6, then 12, and so on to 36. The next step would need 42, so the panel stops at 536.
    for (int dx = 1; dx <= 40; ++dx) {
        pet.send_mouse_at(NativeMouseEventKind::Dragged, { grab.x + dx, grab.y });
        if (lefts.empty() || lefts.back() != pet.m_frame.x)
            lefts.push_back(pet.m_frame.x);
    }
    // Each move lands where the whole movement since the press puts the panel.
    EXPECT_EQ(lefts, (std::vector<double> { 500, 506, 512, 518, 524, 530, 536 }));
    // The frame's y is its bottom edge; adding the height gives the top, which a sideways drag
    // leaves alone.
    EXPECT_EQ(pet.m_frame.y + 120, 500);
    EXPECT_EQ(NATIVE_DESKTOP_PET_X.load(), 536);
    EXPECT_EQ(NATIVE_DESKTOP_PET_Y.load(), 500);
    EXPECT_TRUE(NATIVE_DESKTOP_PET_INTERACTING.load());

    pet.send_mouse_at(NativeMouseEventKind::Up, { grab.x + 40, grab.y });
    EXPECT_FALSE(NATIVE_DESKTOP_PET_INTERACTING.load());
    EXPECT_EQ(pet::HAPPY_UNTIL_MS.load(), 0u); // a drag is never a click
    EXPECT_FALSE(bubble_open());
    EXPECT_EQ(pet.m_frame.x, 536);
}

TEST_F(DesktopPetDrag, a_diagonal_drag_lands_the_panel_by_the_whole_pointer_movement)
{
    FakePanel& pet = shown_pet({ 500, 500 });
    pet.send_mouse_at(NativeMouseEventKind::Down, { 560, 440 });
    pet.send_mouse_at(NativeMouseEventKind::Dragged, { 563.5, 436.5 }); // 4.95 points away: no move
    EXPECT_EQ(pet.m_frame.x, 500);
    // Counted from the press, so the 3.5 points ignored above are not lost: (590.25 - 560, 420.5 -
    // 440) is (30.25, -19.5). The stored position is rounded, 480.5 to 481.
    pet.send_mouse_at(NativeMouseEventKind::Dragged, { 590.25, 420.5 });
    EXPECT_EQ(pet.top_left_moves.back(), (Point { 530.25, 480.5 }));
    EXPECT_EQ(NATIVE_DESKTOP_PET_X.load(), 530);
    EXPECT_EQ(NATIVE_DESKTOP_PET_Y.load(), 481);
}

TEST_F(DesktopPetDrag, a_drag_back_to_the_grab_point_is_still_no_click)
{
    FakePanel& pet = shown_pet({ 500, 500 });
    pet.send_mouse_at(NativeMouseEventKind::Down, { 560, 440 });
    pet.send_mouse_at(NativeMouseEventKind::Dragged, { 570, 440 });
    // Back at the grab point the distance is 0, so distance alone would call the release a click;
    // the state has to remember that a drag took place.
    pet.send_mouse_at(NativeMouseEventKind::Dragged, { 560, 440 });
    pet.send_mouse_at(NativeMouseEventKind::Up, { 560, 440 });
    EXPECT_EQ(pet::HAPPY_UNTIL_MS.load(), 0u);
    EXPECT_EQ(pet.m_frame.x, 500);
}

TEST_F(DesktopPetDrag, the_follow_worker_leaves_a_held_pet_alone_and_takes_over_after_release)
{
    NATIVE_DESKTOP_PET_FOLLOW_ENABLED = true;
    FakePanel& pet = shown_pet({ 500, 500 });
    // Far to the left of the pet, so that following shows as a smaller x once the pet is let go.
    app->desktop.pointer = { 100, 100 };
    pet.send_mouse_at(NativeMouseEventKind::Down, { 560, 440 });
    native_desktop_pet_follow_poll(*app);
    EXPECT_TRUE(app->posted.empty());

    pet.send_mouse_at(NativeMouseEventKind::Dragged, { 580, 440 });
    pet.send_mouse_at(NativeMouseEventKind::Up, { 580, 440 });
    double const dropped_at = pet.m_frame.x;
    native_desktop_pet_follow_poll(*app);
    app->run_posted();
    EXPECT_LT(pet.m_frame.x, dropped_at);
}

TEST_F(DesktopPetDrag, a_press_on_the_pet_closes_its_open_bubble_and_a_click_opens_a_new_one)
{
    FakePanel& pet = shown_pet();
    click_pet();
    ASSERT_TRUE(bubble_open());
    uint64_t const first = dismissals.at(0).generation;

    pet.send_mouse_at(NativeMouseEventKind::Down, { 560, 440 });
    EXPECT_FALSE(bubble_open());
    // Closing raises the generation by one and opening raises it again, so a dismissal scheduled
    // for the first bubble no longer matches the second.
    EXPECT_EQ(NATIVE_DESKTOP_PET_QUICK_ACTION_GENERATION.load(), first + 1);
    pet.send_mouse_at(NativeMouseEventKind::Up, { 560, 440 });
    EXPECT_TRUE(bubble_open());
    EXPECT_EQ(dismissals.at(1).generation, first + 2);
}

} // namespace
} // namespace tindrel::window::desktop_pet
