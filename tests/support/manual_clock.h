#pragma once

#include "timer/clock.h"

#include <chrono>
#include <memory>

namespace tindrel::testing {

// A monotonic clock that moves only when the test says so.
class ManualClock final {
public:
    timer::MonotonicNow source()
    {
        auto now = m_now;
        return [now] { return *now; };
    }

    void advance(std::chrono::nanoseconds by) { *m_now += by; }
    timer::MonotonicInstant now() const { return *m_now; }

private:
    std::shared_ptr<timer::MonotonicInstant> m_now { std::make_shared<timer::MonotonicInstant>(
        std::chrono::steady_clock::time_point(std::chrono::hours(1000))) };
};

} // namespace tindrel::testing
