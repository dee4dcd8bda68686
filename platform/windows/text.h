#pragma once

// UTF-8 (the system's text inside the process) to and from the UTF-16 of the Windows API, and
// the system's own words for an error number.

#include <string>
#include <string_view>

namespace quendrel::platform {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// FormatMessage's text for the system error `code`, without its line end.
std::string SystemErrorText(unsigned long code);

}  // namespace quendrel::platform
