#include "framework/utf8.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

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

// Bidirectional embeddings, overrides, isolates and marks reorder what a terminal shows around them, and the line
// and paragraph separators break a line in some terminals: either makes one line read as something else.
bool steers_layout(uint32_t code)
{
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F
        || code == 0x061C || code == 0x2028 || code == 0x2029;
}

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
        bool const shown = character.length != 0 && !is_control(character.code) && !steers_layout(character.code);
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

std::string printable_quoting_line(
    std::string_view pattern, std::initializer_list<std::string_view> quoted, size_t max_bytes)
{
    constexpr std::string_view SLOT = "{}";
    constexpr size_t CUT_MARK_BYTES = 3;
    std::vector<std::string_view> const sources(quoted);
    size_t own = pattern.size();
    size_t slots = 0;
    for (size_t at = pattern.find(SLOT); at != std::string_view::npos && slots < sources.size();
         at = pattern.find(SLOT, at + SLOT.size())) {
        own -= SLOT.size();
        ++slots;
    }

    // Never more of a text than the whole line could show, so a text of megabytes costs no more than that.
    std::vector<std::string> texts;
    texts.reserve(slots);
    for (size_t k = 0; k < slots; ++k)
        texts.push_back(printable_line(sources[k], max_bytes));
    std::vector<size_t> shortest_first(slots);
    std::iota(shortest_first.begin(), shortest_first.end(), size_t(0));
    std::stable_sort(shortest_first.begin(), shortest_first.end(),
        [&](size_t a, size_t b) { return texts[a].size() < texts[b].size(); });
    // What a short text leaves of its share goes to the longer ones after it.
    size_t room = max_bytes > own ? max_bytes - own : 0;
    size_t left = slots;
    for (size_t k : shortest_first) {
        size_t const share = room / left--;
        if (texts[k].size() > share)
            texts[k] = share >= CUT_MARK_BYTES ? printable_line(sources[k], share - CUT_MARK_BYTES) : std::string();
        room -= texts[k].size();
    }

    std::string line;
    line.reserve(std::max(max_bytes, own));
    for (auto const& text : texts) {
        size_t const at = pattern.find(SLOT);
        line += pattern.substr(0, at);
        line += text;
        pattern.remove_prefix(at + SLOT.size());
    }
    line += pattern;
    return line;
}

} // namespace tindrel
