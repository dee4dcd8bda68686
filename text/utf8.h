// UTF-8 as this service reads it: well-formed sequences only, as the servers' utf8mb4 takes
// them (no overlong forms, no surrogates, nothing above U+10FFFF). Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quendrel::text {

struct Utf8Char {
  char32_t code;
  std::size_t length;  // bytes
};

// The character whose sequence starts at `pos`; none when the bytes there form none.
std::optional<Utf8Char> DecodeUtf8At(std::string_view text, std::size_t pos);

// The bytes from `pos` up to the next character: a whole sequence, or one byte that starts
// none. Walking by it never splits a character.
inline std::size_t Utf8StepAt(std::string_view text, std::size_t pos) {
  const auto decoded = DecodeUtf8At(text, pos);
  return decoded ? decoded->length : 1;
}

// Whether all of `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// Appends the UTF-8 sequence of a character (U+FFFD for a surrogate or beyond U+10FFFF).
void AppendUtf8(std::string& out, char32_t code);

}  // namespace quendrel::text
