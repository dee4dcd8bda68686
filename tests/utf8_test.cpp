// The one UTF-8 decoder: well-formed sequences only, as utf8mb4 takes them.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrel::text {
namespace {

TEST(Utf8, DecodesWellFormedSequencesOnly) {
  const struct {
    std::string bytes;
    char32_t code;       // when well formed
    std::size_t length;  // 0: not well formed
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", U'\u00E9', 2},
      {"\xE2\x82\xAC", U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xC0\x80", 0, 0},          // overlong
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x80\x80", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF0\x80\x80\x80", 0, 0},  // overlong
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},  // no such lead byte
      {"\xC3", 0, 0},              // cut short
      {"\xE2\x82", 0, 0},          // cut short
      {"\xC3\x41", 0, 0},          // no continuation
  };
  for (const auto& c : cases) {
    const auto decoded = DecodeUtf8At(c.bytes, 0);
    ASSERT_EQ(decoded.has_value(), c.length > 0) << testing::PrintToString(c.bytes);
    EXPECT_EQ(Utf8StepAt(c.bytes, 0), c.length > 0 ? c.length : 1u);
    if (!decoded) continue;
    EXPECT_EQ(decoded->code, c.code) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded->length, c.length) << testing::PrintToString(c.bytes);
  }
  // Within text: from any position.
  const std::string text = "a\xC3\xA9z";
  EXPECT_EQ(Utf8StepAt(text, 1), 2u);
  EXPECT_EQ(DecodeUtf8At(text, 3)->code, U'z');
}

}  // namespace
}  // namespace quendrel::text
