#pragma once

#include <cstdint>
#include <string>

namespace tindrel::data {

// A finished focus phase waiting to be stored; times are RFC 3339 with the local offset.
struct NewFocusSession {
    std::string started_at;
    std::string ended_at;
    uint32_t duration_seconds { 0 };

    bool operator==(NewFocusSession const&) const = default;
};

} // namespace tindrel::data
