#pragma once

#include <chrono>
#include <string>

namespace tindrel::timer {

using WallInstant = std::chrono::system_clock::time_point;

// RFC 3339 in the local time zone with the offset the zone has at that instant, never "Z".
// The fraction appears only when it is not zero: 3 digits for whole milliseconds,
// 6 for whole microseconds, else 9. Example: 2024-05-01T09:30:00.123456+02:00.
std::string format_local_rfc3339(WallInstant instant);

} // namespace tindrel::timer
