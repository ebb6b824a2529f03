#include "framework/updater/semver.h"

#include <gtest/gtest.h>

namespace tindrel::framework {
namespace {

TEST(SemVer, orders_releases_and_pre_releases_by_the_semver_rules)
{
    // Each version is lower than the next.
    std::vector<char const*> const ascending
        = { "0.3.2", "0.3.3-alpha", "0.3.3-alpha.1", "0.3.3-alpha.beta", "0.3.3-beta", "0.3.3-beta.2", "0.3.3-beta.11",
              "0.3.3-rc.1", "0.3.3", "0.3.10", "0.4.0", "1.0.0", "18446744073709551615.0.0" };
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        auto lower = SemVer::parse(ascending[i]);
        auto higher = SemVer::parse(ascending[i + 1]);
        ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*higher, *lower);
    }
    EXPECT_EQ(*SemVer::parse("0.3.3+build.7"), *SemVer::parse("0.3.3")) << "build metadata does not count";
    EXPECT_EQ(SemVer::parse("1.2.3-rc.1+b")->text(), "1.2.3-rc.1+b");
}

TEST(SemVer, refuses_what_is_not_a_version)
{
    for (char const* text : { "", "abc", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
             "1.2.3+", "1.2.3-a..b", "1.2.3 ", "-1.2.3", "1.2.x", "18446744073709551616.0.0", "1.2.3-é" }) {
        auto parsed = SemVer::parse(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_NE(parsed.error().find("is not a valid semver version"), std::string::npos);
    }
}

} // namespace
} // namespace tindrel::framework
