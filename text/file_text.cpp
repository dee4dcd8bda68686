/*
 * Converts between the bytes of a text file and UTF-8 in memory. FileEncodingOf picks the encoding
 * by byte order mark first, then by whether the bytes are well-formed UTF-8. FileTextAsUtf8
 * decodes by that choice. FileTextFromUtf8 writes text back in whatever encoding the caller
 * passes, going through the characters one at a time so each can be re-encoded or checked.
 */
#include "text/file_text.h"

#include "text/code_page_1252.h"
#include "text/utf8.h"

namespace quendrel::text {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Pairs a high surrogate with the low surrogate after it into one character, e.g. D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = U+1F600; any other unit goes to AppendUtf8 as it is.
std::string FromUtf16Le(std::string_view bytes) {
  const auto unit_at = [&](std::size_t i) -> char32_t {
    return static_cast<unsigned char>(bytes[i]) |
           static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  };
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t unit = unit_at(i);
    // The i + 3 < size test makes sure both bytes of the next unit exist before unit_at reads
    // them.
    if (IsHighSurrogate(unit) && i + 3 < bytes.size() && IsLowSurrogate(unit_at(i + 2))) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 2) - 0xDC00));
      i += 2;
      continue;
    }
    AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD there
  }
  // The loop leaves one byte unread only when the length is odd; that byte becomes U+FFFD.
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
  return out;
}

void AppendUtf16Le(std::string& out, char32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

// The characters of UTF-8 text; a byte that starts none gives U+FFFD.
template <typename Each>
void ForEachCharacter(std::string_view utf8, Each each) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto decoded = DecodeUtf8At(utf8, i);
    each(decoded ? decoded->code : char32_t{0xFFFD});
    i += decoded ? decoded->length : 1;
  }
}

}  // namespace

FileEncoding FileEncodingOf(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return FileEncoding::kUtf8WithMark;
  if (bytes.starts_with(kUtf16LeMark)) return FileEncoding::kUtf16LeWithMark;
  // The order matters: a mark wins over the UTF-8 check, and text without a mark that is valid
  // UTF-8, including empty or pure ASCII text, counts as plain UTF-8.
  return IsUtf8(bytes) ? FileEncoding::kUtf8 : FileEncoding::kCodePage1252;
}

std::string FileTextAsUtf8(std::string_view bytes) {
  switch (FileEncodingOf(bytes)) {
    case FileEncoding::kUtf8:
      return std::string(bytes);
    case FileEncoding::kUtf8WithMark:
      return std::string(bytes.substr(kUtf8Mark.size()));
    case FileEncoding::kUtf16LeWithMark:
      return FromUtf16Le(bytes.substr(kUtf16LeMark.size()));
    case FileEncoding::kCodePage1252:
      break;
  }
  // Code page 1252 gives one character per byte, so the text is built byte by byte; the reserve
  // only sets a first capacity.
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (const char byte : bytes) AppendUtf8(out, FromCodePage1252(static_cast<unsigned char>(byte)));
  return out;
}

std::optional<std::string> FileTextFromUtf8(std::string_view utf8, FileEncoding encoding) {
  std::string out;
  switch (encoding) {
    case FileEncoding::kUtf8WithMark:
      out = kUtf8Mark;
      [[fallthrough]];
    case FileEncoding::kUtf8:
      out += utf8;
      return out;
    case FileEncoding::kUtf16LeWithMark:
      out = kUtf16LeMark;
      // Characters above U+FFFF become a surrogate pair, e.g. U+1F600 gives 0xD800 + 0x3D and
      // 0xDC00 + 0x200; a byte that starts no UTF-8 character is written as U+FFFD.
      ForEachCharacter(utf8, [&](char32_t code) {
        if (code < 0x10000) {
          AppendUtf16Le(out, code);
        } else {
          AppendUtf16Le(out, 0xD800 + ((code - 0x10000) >> 10));
          AppendUtf16Le(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        }
      });
      return out;
    case FileEncoding::kCodePage1252:
      break;
  }
  // A character counts only when its byte maps back to the same character, so a substitute byte is
  // caught; the bytes are still built, but one failure discards the whole result.
  bool representable = true;
  ForEachCharacter(utf8, [&](char32_t code) {
    const unsigned char byte = code < 0x10000 ? ToCodePage1252(static_cast<char16_t>(code)) : '?';
    representable = representable && FromCodePage1252(byte) == code;
    out += static_cast<char>(byte);
  });
  if (!representable) return std::nullopt;
  return out;
}

}  // namespace quendrel::text
