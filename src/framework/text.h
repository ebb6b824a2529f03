#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace tindrel {

namespace detail {

template <typename T>
void append_text(std::string& out, T const& value)
{
    if constexpr (std::convertible_to<T const&, std::string_view>) {
        out += std::string_view(value);
    } else if constexpr (std::same_as<T, char>) {
        out += value;
    } else if constexpr (std::same_as<T, bool>) {
        out += value ? "true" : "false";
    } else {
        static_assert(std::is_arithmetic_v<T>, "format_text takes texts and numbers");
        char buffer[64];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, error == std::errc {} ? end : buffer);
    }
}

} // namespace detail

// GCC 12 has no std::format: fills each "{}" of `pattern` with the next argument, texts and numbers only.
template <typename... Args>
std::string format_text(std::string_view pattern, Args const&... args)
{
    std::string out;
    out.reserve(pattern.size() + 16 * sizeof...(Args));
    auto next = [&](auto const& value) {
        auto slot = pattern.find("{}");
        if (slot == std::string_view::npos)
            return;
        out += pattern.substr(0, slot);
        detail::append_text(out, value);
        pattern.remove_prefix(slot + 2);
    };
    (next(args), ...);
    out += pattern;
    return out;
}

} // namespace tindrel
