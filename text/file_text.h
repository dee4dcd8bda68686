#pragma once

// The text of a file as Windows programs write it. Pure; any thread.

#include <string>
#include <string_view>

namespace quendrel::text {

// The file's text as UTF-8, its byte order mark dropped. Windows' profile functions and
// Notepad write UTF-8 with or without a byte order mark, UTF-16 LE after its byte order
// mark, or the ANSI code page: bytes without a mark that are not valid UTF-8 are read as code
// page 1252. In UTF-16 a lone surrogate, and an odd byte at the end, give U+FFFD.
std::string FileTextAsUtf8(std::string_view bytes);

}  // namespace quendrel::text
