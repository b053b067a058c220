/*
 * Tests parse_semver on texts it must accept and texts it must reject, and compare_precedence on
 * an ascending chain of versions. Each case runs under SCOPED_TRACE with its text.
 */
#include <gtest/gtest.h>

#include <string>

#include "tindrel/config/semver.hpp"

namespace {

using tindrel::config::compare_precedence;
using tindrel::config::parse_semver;
using tindrel::config::SemVer;

TEST(SemVer, ParsesValidVersions) {
  struct Case {
    const char* text;
    SemVer version;
  };
  const Case cases[] = {
      {"1.1.0", {1, 1, 0, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},  // leading zeros are fine in build metadata
      {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_semver(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, c.version);
  }
}

TEST(SemVer, RejectsInvalidVersions) {
  // The rejected texts cover missing or extra parts, leading zeros in core numbers and numeric
  // pre-release parts, and empty identifiers. They also cover characters outside letters, digits
  // and hyphen, a second '+', surrounding spaces, signs, and 18446744073709551616, which is one
  // past the largest value accepted above.
  for (const char* text : {"", "1", "1.1", "1.1.0.0", "01.1.0", "1.01.0", "1.1.00", "v1.1.0", "1.1.0-",
                           "1.1.0+", "1.1.0-01", "1.1.0-alpha..1", "1.1.0-alpha_1", "1.1.0+build+again",
                           " 1.1.0", "1.1.0 ", "-1.1.0", "1.-1.0", "18446744073709551616.0.0", "1.1.a"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semver(text).has_value());
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Each version has lower precedence than the next.
  const char* ordered[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                           "1.0.1",        "1.1.0",         "2.0.0"};
  // The condition i + 1 < size stops at the last pair without unsigned underflow. Each pair is
  // checked in both directions, so a comparison that returns the same sign either way fails.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    SCOPED_TRACE(std::string(ordered[i]) + " < " + ordered[i + 1]);
    EXPECT_TRUE(compare_precedence(*parse_semver(ordered[i]), *parse_semver(ordered[i + 1])) < 0);
    EXPECT_TRUE(compare_precedence(*parse_semver(ordered[i + 1]), *parse_semver(ordered[i])) > 0);
  }
  // Build metadata is ignored for precedence, so differing builds compare equal.
  EXPECT_TRUE(compare_precedence(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")) == 0);
}

}  // namespace
