#pragma once

#include "framework/app_handle.h"
#include "framework/json.h"
#include "framework/result.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tindrel::app {

// What the JSON reader says about a value of the wrong type: "integer `1`", "string \"x\"", "map".
std::string describe_json_value(Json const& value);

// Gathers one command's inputs in order. The first input that cannot be had is remembered and the
// later ones are skipped; `run` then answers that error instead of running the command.
class CommandInputs final {
public:
    CommandInputs(AppHandle& app, std::string_view command, Json const& args, std::string_view window_label)
        : m_app(app)
        , m_command(command)
        , m_args(args)
        , m_window_label(window_label)
    {
    }

    AppHandle& app() { return m_app; }
    std::string_view command() const { return m_command; }
    std::string_view window_label() const { return m_window_label; }
    // The window whose page made the call.
    std::shared_ptr<Window> requesting_window() { return m_app.window(m_window_label); }

    std::string text(std::string_view key);
    bool boolean(std::string_view key);
    uint32_t u32(std::string_view key);

    // An argument read by `reader` (Json -> Result<T>); the reader's error text is the reason.
    template <typename T, typename Reader>
    T value_with(std::string_view key, Reader&& reader)
    {
        Json const* value = lookup(key);
        if (!value)
            return T {};
        Result<T> read = reader(*value);
        if (!read) {
            fail(key, read.error());
            return T {};
        }
        return std::move(*read);
    }

    bool failed() const { return m_error.has_value(); }
    std::optional<std::string> const& error() const { return m_error; }

    // Runs the command unless an input failed, and turns its result into the page's answer.
    template <typename Fn>
    Result<Json> run(Fn&& command);

private:
    Json const* lookup(std::string_view key);
    void fail(std::string_view key, std::string const& reason);
    void fail_type(std::string_view key, Json const& value, std::string_view expected);

    AppHandle& m_app;
    std::string_view m_command;
    Json const& m_args;
    std::string_view m_window_label;
    std::optional<std::string> m_error;
};

// The JSON form of a command's result: null for none, the value itself, or its `to_json`.
template <typename T>
Json answer_json(T const& value)
{
    if constexpr (std::same_as<T, Json>) {
        return value;
    } else if constexpr (requires { value.has_value(); *value; } && !std::same_as<T, std::string>) {
        return value.has_value() ? answer_json(*value) : Json(nullptr);
    } else if constexpr (requires { { to_json(value) } -> std::convertible_to<Json>; }) {
        return to_json(value);
    } else if constexpr (requires { value.begin(); value.end(); } && !std::convertible_to<T, std::string_view>) {
        Json array = Json::array();
        for (auto const& item : value)
            array.push_back(answer_json(item));
        return array;
    } else {
        return Json(value);
    }
}

template <typename Fn>
Result<Json> CommandInputs::run(Fn&& command)
{
    if (m_error)
        return Err(*m_error);
    auto result = command();
    if (!result)
        return Err(std::move(result.error()));
    if constexpr (std::is_void_v<typename decltype(result)::value_type>)
        return Json(nullptr);
    else
        return answer_json(*result);
}

} // namespace tindrel::app
