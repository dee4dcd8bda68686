/*
 * Decodes and encodes UTF-8 one character at a time. DecodeUtf8At alone decides what is
 * well-formed, and IsUtf8 walks a whole text with it. AppendUtf8 writes the reverse, forcing
 * surrogates and values past U+10FFFF to U+FFFD, so its output always decodes again.
 */
#include "text/utf8.h"

namespace quendrel::text {

std::optional<Utf8Char> DecodeUtf8At(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  // pos must be below text.size(), because the lead byte is read without a check.
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return Utf8Char{lead, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  char32_t code = 0;
  // C0 and C1 could only start overlong two-byte forms, and 80 to BF are continuation bytes, so
  // these fall to the final else along with F5 and above.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is rejected instead of being read past the end.
  if (text.size() - pos < length) return std::nullopt;
  // The low and high limits narrow only the second byte and are reset after it: E0 needs A0 or
  // more, so E0 A0 80 (U+0800) is the smallest three-byte form.
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if (next < low || next > high) return std::nullopt;
    low = 0x80;
    high = 0xBF;
    code = (code << 6) | (next & 0x3Fu);
  }
  return Utf8Char{code, length};
}

bool IsUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = DecodeUtf8At(text, pos);
    if (!decoded) return false;
    pos += decoded->length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t code) {
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
  // Picks the length by range, e.g. U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace quendrel::text
