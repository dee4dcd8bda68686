#include "text/acentos.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

#include "text/code_page_1252.h"
#include "text/utf8.h"

namespace quendrel::text {
namespace {

// Byte of code page 1252 and what it folds to, compared in this order.
constexpr std::array<std::pair<unsigned char, char>, 42> kFolding = {{
    {0xC1, 'A'}, {0xE1, 'a'}, {0xC2, 'A'}, {0xE2, 'a'}, {0xC3, 'A'}, {0xE3, 'a'}, {0xC0, 'A'},
    {0xE0, 'a'}, {0xC7, 'C'}, {0xE7, 'c'}, {0xC9, 'E'}, {0xE9, 'e'}, {0xCA, 'E'}, {0xEA, 'e'},
    {0xC8, 'E'}, {0xE8, 'e'}, {0xCD, 'I'}, {0xED, 'i'}, {0xCE, 'I'}, {0xEE, 'i'}, {0xCC, 'I'},
    {0xEC, 'i'}, {0xD3, 'O'}, {0xF3, 'o'}, {0xD4, 'O'}, {0xF4, 'o'}, {0xD5, 'O'}, {0xF5, 'o'},
    {0xD2, 'O'}, {0xF2, 'o'}, {0xDA, 'U'}, {0xFA, 'u'}, {0xDB, 'U'}, {0xFB, 'u'}, {0xD9, 'U'},
    {0xF9, 'u'}, {0xDC, 'U'}, {0xFC, 'u'}, {0x27, ' '}, {0x22, ' '}, {0xBA, '.'}, {0xAA, '.'},
}};

// Calls `visit` with each UTF-16 code unit of `text`, or with nullopt for a byte that is not
// part of well-formed UTF-8.
template <typename Visit>
void ForEachUtf16Unit(std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto decoded = DecodeUtf8At(text, pos);
    if (!decoded) {
      visit(std::optional<char16_t>{});
      ++pos;
      continue;
    }
    const auto [code, length] = *decoded;
    if (code < 0x10000) {
      visit(std::optional<char16_t>{static_cast<char16_t>(code)});
    } else {
      const char32_t offset = code - 0x10000;
      visit(std::optional<char16_t>{static_cast<char16_t>(0xD800 + (offset >> 10))});
      visit(std::optional<char16_t>{static_cast<char16_t>(0xDC00 + (offset & 0x3FF))});
    }
    pos += length;
  }
}

unsigned char Fold(unsigned char letter) {
  for (const auto& [from, to] : kFolding) {
    if (letter == from) return static_cast<unsigned char>(to);
  }
  return letter;
}

// Keeps the ASCII digits, then inserts each separator before its 1-based position in the
// text built so far, or at the end when the text is too short to reach it.
std::string Mask(std::string_view value,
                 std::initializer_list<std::pair<std::size_t, char>> marks) {
  std::string out;
  std::copy_if(value.begin(), value.end(), std::back_inserter(out),
               [](char c) { return c >= '0' && c <= '9'; });
  for (const auto& [position, separator] : marks) {
    out.insert(std::min(position - 1, out.size()), 1, separator);
  }
  return out;
}

}  // namespace

std::string Acentos(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  ForEachUtf16Unit(utf8, [&out](std::optional<char16_t> unit) {
    AppendUtf8(out, FromCodePage1252(Fold(ToCodePage1252(unit))));
  });
  return out;
}

std::string FormataCPF(std::string_view value) {
  return Mask(value, {{4, '.'}, {8, '.'}, {12, '-'}});
}

std::string FormataCNPJ(std::string_view value) {
  return Mask(value, {{3, '.'}, {7, '.'}, {11, '/'}, {16, '-'}});
}

}  // namespace quendrel::text
