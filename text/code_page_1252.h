#pragma once

// Code page 1252 (Windows' ANSI code page for Western languages) as Windows converts it.
// Pure; any thread.

#include <optional>

namespace quendrel::text {

// The character of a byte. The five bytes the code page leaves undefined give the control
// character of the same number, as Windows' own conversion does.
char16_t FromCodePage1252(unsigned char byte);

// The byte of a UTF-16 code unit, or of its best-fit substitute (Ā gives A); "?" when the
// code page has neither, and for nullopt (a byte that was no character).
unsigned char ToCodePage1252(std::optional<char16_t> unit);

}  // namespace quendrel::text
