#include "framework/utf8.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tindrel
