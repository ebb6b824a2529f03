#pragma once

// The two switches of the user's settings that the timer reads at a phase end: whether the end of a focus phase and
// the end of a break are announced. The settings record above the timer fills them in.

namespace tindrel::timer {

struct NotificationSwitches {
    bool focus_notifications_enabled { true };
    bool break_notifications_enabled { true };
};

} // namespace tindrel::timer
