#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tindrel {

// Every fallible call answers its value or a user-readable error text.
template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> Err(std::string message)
{
    return std::unexpected<std::string>(std::move(message));
}

} // namespace tindrel
