#include <gtest/gtest.h>

#include <string>

#include "tindrel/config/asset_lookup.hpp"

namespace {

using tindrel::config::percent_decode;
using tindrel::config::utf8_lossy;

const std::string fffd = "\xef\xbf\xbd";

TEST(PercentDecode, DecodesEscapesAndKeepsMalformedOnes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"/logo.png", "/logo.png"},
      {"/%6cogo.png", "/logo.png"},
      {"/%6Cogo.png", "/logo.png"},
      {"/a%20b", "/a b"},
      {"/%2F", "//"},
      {"%", "%"},
      {"/%4", "/%4"},
      {"/%zz", "/%zz"},
      {"/%%41", "/%A"},
      {"/%c3%a9", "/\xc3\xa9"},
      {"/%ff", "/\xff"},
      {"/%00", std::string("/\0", 2)},
      {"+", "+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percent_decode(c.in), c.out);
  }
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidPartWithOneReplacementCharacter) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},           // valid two-byte sequences
      {"\xf0\x9f\x8e\xa8", "\xf0\x9f\x8e\xa8"},             // valid four-byte sequence
      {"a\xff" "b", "a" + fffd + "b"},                      // byte that never starts a sequence
      {"\xc0\xaf", fffd + fffd},                            // overlong lead byte
      {"\xe0\x80\xaf", fffd + fffd + fffd},                 // overlong three-byte form
      {"\xed\xa0\x80", fffd + fffd + fffd},                 // surrogate
      {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},      // above U+10FFFF
      {"\xe2\x82", fffd},                                   // cut short at the end
      {"\xe2\x82x", fffd + "x"},                            // cut short before ASCII
      {"\xf0\x9f\x8e", fffd},                               // three of four bytes
      {"\x80\x80", fffd + fffd},                            // stray continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},     // NUL is valid UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(utf8_lossy(std::string_view(c.in)), c.out);
  }
}

}  // namespace
