#pragma once

// The text of a file as Windows programs write it. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quendrel::text {

// The file's text as UTF-8, its byte order mark dropped. Windows' profile functions and
// Notepad write UTF-8 with or without a byte order mark, UTF-16 LE after its byte order
// mark, or the ANSI code page: bytes without a mark that are not valid UTF-8 are read as code
// page 1252. In UTF-16 a lone surrogate, and an odd byte at the end, give U+FFFD.
std::string FileTextAsUtf8(std::string_view bytes);

// The encoding FileTextAsUtf8 reads `bytes` in.
enum class FileEncoding { kUtf8, kUtf8WithMark, kUtf16LeWithMark, kCodePage1252 };
FileEncoding FileEncodingOf(std::string_view bytes);

// UTF-8 text as the bytes of a file in `encoding`, its byte order mark first when the encoding
// has one: a file edited by the program keeps the encoding its other readers expect. Nothing
// when code page 1252 has no byte for one of the characters: a best-fit substitute would
// change a password.
std::optional<std::string> FileTextFromUtf8(std::string_view utf8, FileEncoding encoding);

}  // namespace quendrel::text
