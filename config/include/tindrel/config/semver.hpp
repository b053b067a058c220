// Semantic Versioning 2.0.0 versions, parsed without allocation so that a
// constant version text can be checked while the program is compiled.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tindrel::config {

// pre_release and build are views into the parsed text, so that text must outlive the SemVer.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string_view pre_release;  // dot-separated identifiers; empty when there is none
  std::string_view build;        // build metadata; empty when there is none

  friend constexpr bool operator==(const SemVer&, const SemVer&) = default;
};

namespace semver_detail {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_identifier_char(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
constexpr bool all_digits(std::string_view s) noexcept {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Rejects empty text, non-digits and a leading zero other than "0" itself, so "0" parses but "01"
// does not.
constexpr std::optional<std::uint64_t> parse_number(std::string_view s) noexcept {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit fits in 64 bits exactly when value <= (max - digit) / 10, so the check
    // comes before the multiplication; text for 2^64 or more gives nullopt.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers; numeric ones without leading zeros when asked.
constexpr bool valid_identifiers(std::string_view s, bool numeric_without_leading_zero) noexcept {
  // An empty part fails, so "1.0.0-" and "1.0.0+" are rejected, as is "rc..1".
  if (s.empty()) return false;
  for (;;) {
    const std::size_t dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    // Only all-digit identifiers are held to the leading-zero rule: "01" fails in a pre-release
    // but "0a" passes, and build metadata passes false so "001" is allowed there.
    if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

// Two numeric identifiers compare by length first, then by digits, which is numeric order because
// leading zeros were rejected: "9" < "10". A numeric identifier ranks below an alphanumeric one;
// two alphanumeric ones compare byte by byte.
constexpr std::strong_ordering compare_identifier(std::string_view a, std::string_view b) noexcept {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace semver_detail

constexpr std::optional<SemVer> parse_semver(std::string_view text) noexcept {
  using namespace semver_detail;
  SemVer v;
  // Any later '+' stays inside the build and fails there, since '+' is not an identifier
  // character.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    v.build = text.substr(plus + 1);
    if (!valid_identifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = text.substr(dash + 1);
    if (!valid_identifiers(v.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const std::size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto major = parse_number(text.substr(0, first));
  const auto minor = parse_number(text.substr(first + 1, second - first - 1));
  const auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// Precedence: build metadata does not count; a pre-release comes before its release.
constexpr std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) noexcept {
  using namespace semver_detail;
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks its pre-release: for "1.0.0" against "1.0.0-alpha" this is true <=> false,
  // which is greater; two releases are equal.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  std::string_view x = a.pre_release;
  std::string_view y = b.pre_release;
  for (;;) {
    const std::size_t dx = x.find('.');
    const std::size_t dy = y.find('.');
    if (auto c = compare_identifier(x.substr(0, dx), y.substr(0, dy)); c != 0) return c;
    // When all shared identifiers are equal, the side with more identifiers is greater: "alpha"
    // against "alpha.1" gives false <=> true, which is less.
    if (dx == std::string_view::npos || dy == std::string_view::npos) {
      return (dx != std::string_view::npos) <=> (dy != std::string_view::npos);
    }
    x.remove_prefix(dx + 1);
    y.remove_prefix(dy + 1);
  }
}

}  // namespace tindrel::config
