/*
 * Reads a command's arguments out of its JSON object and words the errors for those that are
 * missing or of the wrong kind. Each typed reader gets its value through `lookup`, checks the type
 * and answers an empty, false or zero value on failure. The failure is kept in `m_error`, after
 * which every later lookup returns null. Callers must therefore check for an error before they
 * trust a value.
 */
#include "app/command_inputs.h"

#include "framework/text.h"

#include <limits>

namespace tindrel::app {

std::string describe_json_value(Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return format_text("boolean `{}`", value.dump());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return format_text("integer `{}`", value.dump());
    case Json::value_t::number_float:
        return format_text("floating point `{}`", value.dump());
    case Json::value_t::string:
        // The dump of a string brings its own quotes and escapes.
        return format_text("string {}", value.dump());
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "unsupported value";
    }
}

Json const* CommandInputs::lookup(std::string_view key)
{
    if (m_error)
        return nullptr;
    // Arguments that are no object at all have none of the keys either.
    if (!m_args.is_object() || !m_args.contains(key)) {
        fail(key, format_text("command {} missing required key {}", m_command, key));
        return nullptr;
    }
    // The pointer refers into the caller's arguments. The const `operator[]` must not be given an
    // absent key, so the check above has to come first.
    return &m_args[std::string(key)];
}

// Only the first failure is kept.
void CommandInputs::fail(std::string_view key, std::string const& reason)
{
    if (!m_error)
        m_error = format_text("invalid args `{}` for command `{}`: {}", key, m_command, reason);
}

void CommandInputs::fail_type(std::string_view key, Json const& value, std::string_view expected)
{
    fail(key, format_text("invalid type: {}, expected {}", describe_json_value(value), expected));
}

std::string CommandInputs::text(std::string_view key)
{
    Json const* value = lookup(key);
    if (!value)
        return {};
    if (!value->is_string()) {
        fail_type(key, *value, "a string");
        return {};
    }
    return value->get<std::string>();
}

bool CommandInputs::boolean(std::string_view key)
{
    Json const* value = lookup(key);
    if (!value)
        return false;
    if (!value->is_boolean()) {
        fail_type(key, *value, "a boolean");
        return false;
    }
    return value->get<bool>();
}

uint32_t CommandInputs::u32(std::string_view key)
{
    constexpr std::string_view EXPECTED = "an unsigned 32-bit integer";
    Json const* value = lookup(key);
    if (!value)
        return 0;
    // Unsigned values also count as integers, so they are tested first. 4294967296 and -1 both
    // fall through to the range error below, while 1.0 is a float and gets the type error.
    if (value->is_number_unsigned()) {
        auto number = value->get<uint64_t>();
        if (number <= std::numeric_limits<uint32_t>::max())
            return static_cast<uint32_t>(number);
    } else if (value->is_number_integer()) {
        auto number = value->get<int64_t>();
        if (number >= 0 && number <= std::numeric_limits<uint32_t>::max())
            return static_cast<uint32_t>(number);
    } else {
        fail_type(key, *value, EXPECTED);
        return 0;
    }
    fail(key, format_text("invalid value: integer `{}`, expected {}", value->dump(), EXPECTED));
    return 0;
}

} // namespace tindrel::app
