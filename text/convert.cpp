/*
 * Parses integers and times from text the way the named conversion routines expect, and
 * upper-cases ASCII. ParseInteger accepts leading blanks, a sign, and a "$" or "0x" hexadecimal
 * prefix, then bounds the magnitude. ParseTime reads hour[:minute[:second[.millisecond]]] with an
 * optional AM or PM and returns the fraction of a day. The throwing entry points raise
 * ConversionError quoting the input as given; the defaulting ones return the fallback instead.
 */
#include "text/convert.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quendrel::text {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> HexDigit(char c) {
  if (IsDigit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// Only leading blanks are skipped: any trailing character, blank included, is not a digit and
// rejects the text.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    i += 1;
  } else if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    hex = true;
    i += 2;
  }
  // A sign or prefix with no digits after it, or empty text, is rejected.
  if (i == text.size()) return std::nullopt;

  // Magnitude limit: 32 bits for hexadecimal, the int32 range for decimal.
  const std::uint64_t limit = hex ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
  const unsigned base = hex ? 16 : 10;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const auto digit = HexDigit(text[i]);
    if (!digit || *digit >= base) return std::nullopt;
    magnitude = magnitude * base + *digit;
    // Checking after every digit keeps the magnitude at most limit*16+15, well inside 64 bits,
    // however long the input is.
    if (magnitude > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(magnitude);
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads one or more decimal digits at `pos`; a value too large for any part stays too large.
std::optional<unsigned> ReadNumber(std::string_view text, std::size_t& pos) {
  // Clamping stops long digit runs from overflowing, and 100000 is above every bound checked
  // later, so such a value is still rejected.
  constexpr unsigned kTooLarge = 100000;
  const std::size_t start = pos;
  unsigned value = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    if (value > kTooLarge) value = kTooLarge;
  }
  if (pos == start) return std::nullopt;
  return value;
}

// Reads `separator` followed by a number when the text goes on with `separator`.
// Returns false on a separator without a number.
bool ReadPart(std::string_view text, std::size_t& pos, char separator, unsigned& value) {
  // When the separator is absent nothing is consumed and the value keeps its default of 0.
  if (pos >= text.size() || text[pos] != separator) return true;
  ++pos;
  const auto number = ReadNumber(text, pos);
  if (!number) return false;
  value = *number;
  return true;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c =
        text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

std::optional<double> ParseTime(std::string_view text) {
  std::size_t pos = 0;
  const auto hour_read = ReadNumber(text, pos);
  if (!hour_read) return std::nullopt;
  unsigned hour = *hour_read;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;
  const std::size_t before_minute = pos;
  if (!ReadPart(text, pos, ':', minute)) return std::nullopt;
  const std::size_t before_second = pos;
  // Seconds are read only after minutes, and milliseconds only after seconds, so "12.5" leaves
  // ".5" as a suffix and is rejected.
  if (pos > before_minute && !ReadPart(text, pos, ':', second)) return std::nullopt;
  if (pos > before_second && !ReadPart(text, pos, '.', millisecond)) return std::nullopt;

  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  const std::string_view suffix = text.substr(pos);
  if (suffix.empty()) {
    if (hour > 23) return std::nullopt;
  } else {
    const bool am = EqualsIgnoringCase(suffix, "AM");
    if (!am && !EqualsIgnoringCase(suffix, "PM")) return std::nullopt;
    if (hour < 1 || hour > 12) return std::nullopt;
    // Maps 12 AM to 0, 12 PM to 12 and 1 PM to 13; hours outside 1 to 12 with a suffix were
    // rejected just above.
    hour = hour % 12 + (am ? 0 : 12);
  }
  if (minute > 59 || second > 59 || millisecond > 999) return std::nullopt;

  constexpr double kMillisecondsPerDay = 24.0 * 60 * 60 * 1000;
  const unsigned total = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  // For example, "6:00" gives 21600000 ms out of 86400000, which is 0.25.
  return total / kMillisecondsPerDay;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  const auto value = ParseInteger(text);
  if (!value) throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value) {
  return ParseInteger(text).value_or(default_value);
}

std::int32_t ReadIniInteger(std::string_view value, std::int32_t default_value) {
  // StrToInt already reads the "0x" form as hexadecimal.
  return StrToIntDef(value, default_value);
}

double StrToTime(std::string_view text) {
  // Blanks are trimmed at both ends first; blanks before an AM or PM suffix are still allowed by
  // ParseTime.
  const auto time = ParseTime(TrimBlanks(text));
  if (!time) throw ConversionError("'" + std::string(text) + "' is not a valid time");
  return *time;
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace quendrel::text
