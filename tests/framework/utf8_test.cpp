#include "framework/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tindrel {
namespace {

TEST(Utf8, strict_check)
{
    struct Case {
        char const* text;
        bool valid;
    };
    Case const cases[] = {
        { "plain", true },
        { "caf\xC3\xA9 \xE7\x95\xAA\xE8\x8C\x84 \xF0\x9F\x8D\x85", true },
        { "caf\xE9", false },
        { "\xC0\x80", false }, // overlong NUL
        { "\xE0\x80\xAF", false }, // overlong slash
        { "\xED\xA0\x80", false }, // surrogate
        { "\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "\xF0\x9F\x8D", false }, // cut short
        { "\x80", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

// Whatever another program sends, the line printed holds no byte a terminal acts on and stays strict UTF-8.
TEST(Utf8, printable_line_replaces_what_steers_a_terminal_and_cuts_at_a_character_edge)
{
    struct Case {
        char const* name;
        std::string text;
        size_t max_bytes;
        std::string printed;
    };
    Case const cases[] = {
        { "plain text stays", "holder says no", 200, "holder says no" },
        { "letters beyond ASCII stay", "caf\xC3\xA9 \xF0\x9F\x8D\x85", 200, "caf\xC3\xA9 \xF0\x9F\x8D\x85" },
        { "escape sequences, bell, line breaks, tab and delete", "\x1b]0;title\x07\x1b[31mred\r\nnext\tx\x7f", 200,
            "?]0;title??[31mred??next?x?" },
        { "C1 controls (8-bit CSI)",
            "a\xC2\x9B"
            "31mb\xC2\x85",
            200, "a?31mb?" },
        { "each byte that is not UTF-8", "caf\xE9 \xC0\x80 \xED\xA0\x80 \xF0\x9F\x8D", 200, "caf? ?? ??? ???" },
        { "a byte that is not UTF-8 before a character", "\xFF\xC3\xA9", 200, "?\xC3\xA9" },
        { "fits exactly", "abcde", 5, "abcde" },
        { "one byte too many", "abcdef", 5, "abcde..." },
        { "a character that would straddle the cut", "abcd\xC3\xA9", 5, "abcd..." },
        { "a long line", std::string(100000, 'x'), 200, std::string(200, 'x') + "..." },
        { "empty", "", 200, "" },
    };
    for (auto const& c : cases) {
        std::string const printed = printable_line(c.text, c.max_bytes);
        EXPECT_EQ(printed, c.printed) << c.name;
        EXPECT_TRUE(is_valid_utf8(printed)) << c.name;
    }
}

} // namespace
} // namespace tindrel
