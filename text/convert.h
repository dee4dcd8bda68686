#pragma once

// Text to number and text to time-of-day conversions with the rules of the configuration
// file. Pure functions, callable from any thread.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quendrel::text {

// Text that does not hold the value asked for. what() is the message shown to people,
// for example "'abc' is not a valid integer value".
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text with its ASCII letters in upper case: names of keys and switches, which match
// in any letter case.
std::string AsciiUpper(std::string_view text);

// Reads a signed 32-bit integer: optional leading blanks, an optional "+" or "-", then
// decimal digits, or hexadecimal digits after "$", "0x" or "0X". Decimal text must lie in
// the int32 range; hexadecimal text holds up to 32 bits and gives their two's-complement
// value ("$FFFFFFFF" is -1). Nothing may follow the digits.
// Throws ConversionError "'<text>' is not a valid integer value" otherwise.
std::int32_t StrToInt(std::string_view text);

// StrToInt, but `default_value` where StrToInt would throw.
std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value);

// An integer configuration value read with a default: hexadecimal when it begins with
// "0x" (any case); `default_value` when it is empty (a missing key) or not an integer.
std::int32_t ReadIniInteger(std::string_view value, std::int32_t default_value);

// Reads a time of day as a fraction of a day (0 is midnight, 0.5 noon). Blanks around the
// text are ignored. Accepted forms: "H", "H:M", "H:M:S" and "H:M:S.ZZZ" (milliseconds),
// each optionally followed by "AM" or "PM" in any case, with or without a blank before it.
// Hours run 0 to 23, or 1 to 12 with AM/PM (12 AM is midnight); minutes and seconds 0 to
// 59; milliseconds 0 to 999.
// Throws ConversionError "'<text>' is not a valid time" otherwise.
double StrToTime(std::string_view text);

}  // namespace quendrel::text
