#pragma once

#include "support/fake_app.h"
#include "window/desktop_lawn/desktop_lawn.h"
#include "window/desktop_pet/desktop_pet.h"
#include "window/desktop_pet/quick_action_bubble.h"
#include "window/notch/display_mode.h"
#include "window/pet/pet_behavior.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tindrel::testing {

// The desktop pet, its bubble, the lawn and the display-mode flags are process-wide; every test starts from
// the start-up state with a fresh FakeApp. Bubble dismissals are recorded instead of started on a thread.
class DesktopPetTest : public ::testing::Test {
public:
    struct Dismissal {
        AppHandlePtr app;
        uint64_t generation;
    };

    void SetUp() override
    {
        reset();
        app = FakeApp::create();
        window::desktop_pet::quick_action_dismissal_starter() = [this](AppHandlePtr handle, uint64_t generation) {
            dismissals.push_back({ handle, generation });
        };
    }

    void TearDown() override
    {
        reset();
        window::desktop_pet::quick_action_dismissal_starter()
            = window::desktop_pet::start_quick_action_dismissal_thread;
        dismissals.clear();
    }

    static void reset()
    {
        window::desktop_pet::reset_native_desktop_pet_state();
        window::desktop_lawn::reset_native_desktop_lawn_state();
        window::notch::reset_display_mode_state();
        window::pet::HAPPY_UNTIL_MS = 0;
        window::pet::EAT_UNTIL_MS = 0;
        window::pet::LAST_MENU_BAR_INTERACTION_MS = 0;
        window::pet::LAST_COMPLETED_FOCUS_SESSIONS = window::pet::NO_COMPLETED_FOCUS_SESSIONS_SEEN;
    }

    // Shows the pet at the top-left corner and runs the first frame, which creates the panel.
    FakePanel& shown_pet(Point top_left = { 500, 500 })
    {
        EXPECT_TRUE(window::desktop_pet::set_native_desktop_pet_position(*app, top_left.x, top_left.y));
        EXPECT_TRUE(window::desktop_pet::show_native_desktop_pet(*app));
        app->run_posted();
        return pet_panel();
    }

    FakePanel& pet_panel()
    {
        auto* surface = window::desktop_pet::native_desktop_surface();
        EXPECT_NE(surface, nullptr);
        return static_cast<FakePanel&>(*surface->panel);
    }

    FakePanel* bubble_panel()
    {
        auto* bubble = window::desktop_pet::native_desktop_quick_action_bubble();
        return bubble ? static_cast<FakePanel*>(bubble->panel.get()) : nullptr;
    }

    bool bubble_open()
    {
        auto* panel = bubble_panel();
        return panel && panel->visible;
    }

    // A press and release on the pet without moving: a click.
    void click_pet()
    {
        FakePanel& pet = pet_panel();
        Point const centre { pet.m_frame.x + 60, pet.m_frame.y + 60 };
        pet.send_mouse_at(NativeMouseEventKind::Down, centre);
        pet.send_mouse_at(NativeMouseEventKind::Up, centre);
    }

    std::shared_ptr<FakeApp> app;
    std::vector<Dismissal> dismissals;
};

} // namespace tindrel::testing
