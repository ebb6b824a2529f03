#include "framework/utf8.h"

#include <algorithm>
#include <cstdint>

namespace tindrel {

namespace {

struct Utf8Character {
    size_t length { 0 }; // 0: the byte at the start is no character's beginning
    uint32_t code { 0 };
};

// The strict UTF-8 character that starts at `text[at]`.
Utf8Character character_at(std::string_view text, size_t at)
{
    auto byte = static_cast<uint8_t>(text[at]);
    size_t length = 0;
    uint32_t code = 0;
    if (byte < 0x80) {
        return { 1, byte };
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2;
        code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3;
        code = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4;
        code = byte & 0x07;
    } else {
        return {};
    }
    if (text.size() - at < length)
        return {};
    for (size_t k = 1; k < length; ++k) {
        auto next = static_cast<uint8_t>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))
        || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return { length, code };
}

bool is_control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

} // namespace

bool is_valid_utf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        auto const character = character_at(text, i);
        if (character.length == 0)
            return false;
        i += character.length;
    }
    return true;
}

std::string printable_line(std::string_view text, size_t max_bytes)
{
    std::string line;
    line.reserve(std::min(text.size(), max_bytes) + 3);
    size_t i = 0;
    while (i < text.size()) {
        auto const character = character_at(text, i);
        bool const shown = character.length != 0 && !is_control(character.code);
        size_t const length = shown ? character.length : 1;
        if (line.size() + length > max_bytes)
            break;
        if (shown)
            line += text.substr(i, length);
        else
            line += '?';
        // A byte that starts no character is replaced alone: what follows it may be a character again.
        i += character.length != 0 ? character.length : 1;
    }
    if (i < text.size())
        line += "...";
    return line;
}

} // namespace tindrel
