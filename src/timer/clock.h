#pragma once

#include <chrono>
#include <functional>

namespace tindrel::timer {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// Where the timer reads monotonic time; tests replace it with a hand-moved clock.
using MonotonicNow = std::function<MonotonicInstant()>;

inline MonotonicNow system_monotonic_now()
{
    return [] { return std::chrono::steady_clock::now(); };
}

} // namespace tindrel::timer
