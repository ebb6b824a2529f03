#include "framework/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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

// A line that holds one of these reads as something else: text after an override or isolate shows reversed or moved,
// and a separator breaks the line in some terminals.
TEST(Utf8, printable_line_replaces_what_reorders_or_breaks_the_line)
{
    struct Case {
        char const* name;
        char const* character;
    };
    Case const cases[] = {
        { "left-to-right embedding U+202A", "\xE2\x80\xAA" },
        { "right-to-left embedding U+202B", "\xE2\x80\xAB" },
        { "pop directional formatting U+202C", "\xE2\x80\xAC" },
        { "left-to-right override U+202D", "\xE2\x80\xAD" },
        { "right-to-left override U+202E", "\xE2\x80\xAE" },
        { "left-to-right isolate U+2066", "\xE2\x81\xA6" },
        { "right-to-left isolate U+2067", "\xE2\x81\xA7" },
        { "first strong isolate U+2068", "\xE2\x81\xA8" },
        { "pop directional isolate U+2069", "\xE2\x81\xA9" },
        { "left-to-right mark U+200E", "\xE2\x80\x8E" },
        { "right-to-left mark U+200F", "\xE2\x80\x8F" },
        { "Arabic letter mark U+061C", "\xD8\x9C" },
        { "line separator U+2028", "\xE2\x80\xA8" },
        { "paragraph separator U+2029", "\xE2\x80\xA9" },
    };
    for (auto const& c : cases) {
        std::string const text = std::string("owner ") + c.character + "gnp.exe";
        EXPECT_EQ(printable_line(text, 200), "owner ?gnp.exe") << c.name;
        // One byte for the three or two it replaces: a cut counts what is printed.
        EXPECT_EQ(printable_line(text, 8), "owner ?g...") << c.name;
    }
    // Their neighbours stay: a zero-width joiner, a non-breaking space, Hebrew and Arabic letters.
    std::string const neighbours
        = "\xE2\x80\x8D \xC2\xA0 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
    EXPECT_EQ(printable_line(neighbours, 200), neighbours);
}

// A line that quotes texts from elsewhere keeps its own words and stays within the cut, whatever the texts hold.
TEST(Utf8, printable_quoting_line_keeps_its_own_words_and_cuts_only_the_quoted_texts)
{
    struct Case {
        char const* name;
        std::string pattern;
        std::vector<std::string> quoted;
        size_t max_bytes;
        std::string printed;
    };
    Case const cases[] = {
        { "short texts stay whole", "file {} is unreadable ({})", { "/a/b", "bad" }, 100,
            "file /a/b is unreadable (bad)" },
        { "each text cleaned", "failed: {}", { "\x1b]52;c;b3duZWQ=\x07\r\x1b[2J\xE2\x80\xAEok" }, 100,
            "failed: ?]52;c;b3duZWQ=???[2J?ok" },
        { "one long text takes what is left", "failed: {}!", { std::string(1000, 'x') }, 20,
            "failed: " + std::string(8, 'x') + "...!" },
        { "a short text leaves its share to the long one", "{} and {}", { std::string(1000, 'x'), "ab" }, 20,
            std::string(10, 'x') + "... and ab" },
        { "two long texts share the room", "{}|{}", { std::string(1000, 'x'), std::string(1000, 'y') }, 21,
            std::string(7, 'x') + "...|" + std::string(7, 'y') + "..." },
        { "no room for a cut mark leaves the text out", "a long line of own words: {}", { "xyz!" }, 28,
            "a long line of own words: " },
        { "a slot without a text stays", "{} and {}", { "a" }, 100, "a and {}" },
    };
    for (auto const& c : cases) {
        std::vector<std::string_view> const views(c.quoted.begin(), c.quoted.end());
        std::string printed;
        if (views.size() == 1)
            printed = printable_quoting_line(c.pattern, { views[0] }, c.max_bytes);
        else
            printed = printable_quoting_line(c.pattern, { views[0], views[1] }, c.max_bytes);
        EXPECT_EQ(printed, c.printed) << c.name;
        EXPECT_TRUE(is_valid_utf8(printed)) << c.name;
    }
}

// The cut holds for the whole line with texts of any size, and each text of megabytes costs only its share.
TEST(Utf8, printable_quoting_line_stays_within_the_cut_for_texts_of_any_length)
{
    std::string const huge(200'000, '\x07');
    for (size_t path : { 0, 10, 300, 5000 }) {
        std::string const name = std::string(path, 'p');
        std::string const line = printable_quoting_line(
            "settings file {} is unreadable ({}); it is kept as {}", { name, huge, name + ".broken-1" });
        EXPECT_LE(line.size(), MAX_PRINTED_LINE_BYTES) << path;
        EXPECT_TRUE(line.starts_with("settings file " + name.substr(0, 10))) << path;
        EXPECT_NE(line.find(" is unreadable (???"), std::string::npos) << path;
        EXPECT_NE(line.find("...); it is kept as "), std::string::npos) << path;
    }
}

} // namespace
} // namespace tindrel
