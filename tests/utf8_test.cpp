// The one UTF-8 decoder: well-formed sequences only, as utf8mb4 takes them.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "text/file_text.h"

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

// Every character written and decoded again comes back: the encoder and the decoder agree.
TEST(Utf8, AppendsWhatItDecodes) {
  for (char32_t code = 0; code <= 0x10FFFF; code += (code < 0x1000 ? 1 : 97)) {
    std::string bytes;
    AppendUtf8(bytes, code);
    const auto decoded = DecodeUtf8At(bytes, 0);
    ASSERT_TRUE(decoded.has_value()) << static_cast<unsigned>(code);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    EXPECT_EQ(decoded->code, surrogate ? U'\uFFFD' : code);
    EXPECT_EQ(decoded->length, bytes.size());
    EXPECT_TRUE(IsUtf8(bytes));
  }
}

TEST(FileText, ReadsTheEncodingsWindowsWrites) {
  const struct {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"empty", "", ""},
      {"UTF-8", "S\xC3\xA3o \xE2\x82\xAC", "São €"},
      {"UTF-8 after its mark", "\xEF\xBB\xBFS\xC3\xA3o", "São"},
      {"only the UTF-8 mark", "\xEF\xBB\xBF", ""},
      {"a mark says UTF-8 even before bytes that are not", "\xEF\xBB\xBF\xE3", "\xE3"},
      {"code page 1252", "S\xE3o \x80 \x93x\x94", "São € “x”"},
      {"a byte 1252 leaves undefined", "\xE3\x81", "ã\u0081"},
      {"UTF-16 LE after its mark", std::string("\xFF\xFES\0\xE3\0o\0 \0\xAC\x20", 12), "São €"},
      {"a pair of surrogates", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},
      {"a lone high surrogate", std::string("\xFF\xFE\x3D\xD8x\0", 6), "\uFFFDx"},
      {"a lone low surrogate", std::string("\xFF\xFE\x00\xDEx\0", 6), "\uFFFDx"},
      {"an odd byte at the end", std::string("\xFF\xFEx\0y", 5), "x\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTextAsUtf8(c.bytes), c.text) << c.what;
  }
}

// Written back in the encoding it was read in, a file reads as the same text and keeps that
// encoding; code page 1252 refuses a character it has no byte for rather than swap it.
TEST(FileText, WritesBackInTheEncodingItRead) {
  const std::string texts[] = {"", "HOST=db\r\n", "São € “x” ÿ", "emoji \U0001F600 Ā"};
  for (const FileEncoding encoding :
       {FileEncoding::kUtf8, FileEncoding::kUtf8WithMark, FileEncoding::kUtf16LeWithMark,
        FileEncoding::kCodePage1252}) {
    for (const std::string& text : texts) {
      const auto bytes = FileTextFromUtf8(text, encoding);
      const bool outside_1252 = text.find("\U0001F600") != std::string::npos;
      if (encoding == FileEncoding::kCodePage1252 && outside_1252) {
        EXPECT_FALSE(bytes) << text;
        continue;
      }
      ASSERT_TRUE(bytes) << text;
      EXPECT_EQ(FileTextAsUtf8(*bytes), text) << text;
      // An empty or ASCII-only file without a mark reads as UTF-8, which 1252 agrees with.
      const bool ascii = std::all_of(text.begin(), text.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      if (!(encoding == FileEncoding::kCodePage1252 && ascii)) {
        EXPECT_EQ(FileEncodingOf(*bytes), encoding) << text;
      }
    }
  }
}

}  // namespace
}  // namespace quendrel::text
