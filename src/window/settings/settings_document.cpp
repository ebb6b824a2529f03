/*
 * Turns settings text into a JSON value, brings older documents up to date and turns a document
 * back into text with sorted keys. A load parses first and migrates next, before
 * app_settings_from_json sees the document, because that reader refuses species names the
 * migration would replace. The JSON library's exceptions are caught in parsing and writing and
 * come back as error texts without their id.
 */
#include "window/settings/settings_document.h"

#include "window/settings/app_settings.h"

#include <algorithm>
#include <cstdint>

namespace tindrel::window::settings {

namespace {

// Where the nesting first passes the limit, as 1-based line and column; nothing when it never does.
std::optional<std::pair<size_t, size_t>> too_deep_at(std::string_view text)
{
    size_t depth = 0;
    size_t line = 1;
    size_t column = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        // Columns count bytes, not characters. A line feed resets the count to 0, so the byte
        // after it is column 1.
        ++column;
        if (c == '\n') {
            ++line;
            column = 0;
        }
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > SETTINGS_MAX_NESTING)
                return std::pair { line, column };
            break;
        case ']':
        case '}':
            // A stray closing bracket must not wrap the unsigned depth; the parser reports it
            // later.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

// nlohmann prefixes its messages with an exception id; the reader's text starts after it.
std::string without_exception_id(char const* what)
{
    std::string_view text(what);
    if (text.starts_with("[json.exception.")) {
        if (auto end = text.find("] "); end != std::string_view::npos)
            text.remove_prefix(end + 2);
    }
    return std::string(text);
}

} // namespace

Result<Json> parse_settings_text(std::string_view text)
{
    if (auto at = too_deep_at(text)) {
        return Err("parse error at line " + std::to_string(at->first) + ", column " + std::to_string(at->second)
            + ": nesting deeper than " + std::to_string(SETTINGS_MAX_NESTING) + " levels");
    }
    try {
        // No callback, exceptions on, comments not skipped: a comment in the file is a parse
        // error.
        return Json::parse(text, nullptr, true, false);
    } catch (Json::exception const& error) {
        return Err(without_exception_id(error.what()));
    }
}

bool migrate_settings_document(Json& document)
{
    if (!document.is_object())
        return false;
    bool migrated = false;

    if (auto species = document.find("petSpecies"); species != document.end()) {
        // The kind is tested first because get_ref throws on anything but a string.
        bool current = species->is_string()
            && std::ranges::find(PET_SPECIES_NAMES, species->get_ref<std::string const&>()) != PET_SPECIES_NAMES.end();
        if (!current) {
            *species = "tomato";
            migrated = true;
        }
    }

    if (auto combined = document.find("notificationsEnabled"); combined != document.end() && combined->is_boolean()) {
        // Copied out before the loop, as adding a key may invalidate the iterator.
        bool enabled = combined->get<bool>();
        for (char const* key : { "focusNotificationsEnabled", "breakNotificationsEnabled" }) {
            if (!document.contains(key)) {
                document[key] = enabled;
                migrated = true;
            }
        }
    }
    return migrated;
}

Result<std::string> sorted_pretty_json(Json const& document)
{
    try {
        // The unordered type keeps its keys in a std::map, which is byte order.
        nlohmann::json sorted(document);
        return sorted.dump(2);
    } catch (nlohmann::json::exception const& error) {
        return Err(without_exception_id(error.what()));
    }
}

} // namespace tindrel::window::settings
