/*
 * Converts between calendar dates, the day-count doubles of datetime.h and the text the server
 * uses for dates and times. EncodeDateTime and DecodeDateTime rest on two integer calendar
 * routines that count days from 1970-01-01, shifted by kEpochDays so that 0 is the epoch day. The
 * Format functions decode a value and write its parts; ParseSqlDateTime reads the parts with
 * ReadNumber, Expect and ReadTime and then encodes them. Now keeps a per-thread copy of the last
 * local time it worked out. Milliseconds are the finest unit: finer fractions are dropped when
 * parsing, and milliseconds are not written when formatting.
 */
#include "db/datetime.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "db/error.h"

namespace quendrel::db {
namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so a leap day falls at the end of the counted year and January
  // and February belong to the year before. For 1970-01-01 this gives year 1969, era 4,
  // year_of_era 369, day_of_year 306 and day_of_era 135080, and 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  // The inverse of DaysFromCivil. The era uses floor division, so days before the shifted day 0
  // still land in the right 400-year cycle of 146097 days.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the era's leap days (one every 4 years, less one per century, plus the era's last
  // day) before dividing by 365.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next civil year, which undoes the March-based count.
  year = static_cast<int>(static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2));
}

// Equals -25569, so subtracting it makes 1899-12-30 day 0 and 1900-01-01 day 2.
constexpr std::int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

[[noreturn]] void NotADateTime(std::string_view text) {
  throw ValueError("'" + std::string(text) + "' is not a valid date and time");
}

// Reads exactly `digits` decimal digits at `pos`.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t digits, int& out) {
  // The end check below rejects a field with fewer digits than asked for: "5:" read as two digits
  // stops at ':' and fails.
  if (pos + digits > text.size()) return false;
  const char* begin = text.data() + pos;
  auto [end, error] = std::from_chars(begin, begin + digits, out);
  if (error != std::errc() || end != begin + digits) return false;
  pos += digits;
  return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// "HH:MM:SS[.ffffff]" with hours of any length (TIME goes to 838 hours); milliseconds out.
bool ReadTime(std::string_view text, std::size_t& pos, std::int64_t& milliseconds) {
  // The hour digits are counted first, and one to three are accepted. Minutes and seconds must
  // have two digits each and be at most 59.
  std::size_t digits = 0;
  while (pos + digits < text.size() && text[pos + digits] >= '0' && text[pos + digits] <= '9') {
    ++digits;
  }
  int hours = 0, minutes = 0, seconds = 0;
  if (digits == 0 || digits > 3 || !ReadNumber(text, pos, digits, hours) ||
      !Expect(text, pos, ':') || !ReadNumber(text, pos, 2, minutes) || !Expect(text, pos, ':') ||
      !ReadNumber(text, pos, 2, seconds) || minutes > 59 || seconds > 59) {
    return false;
  }
  int fraction_ms = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // The first three fraction digits add 100, 10 and 1 ms. After that scale is 0, so later digits
    // are read but add nothing: ".123456" gives 123 ms, truncated rather than rounded.
    int scale = 100;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      fraction_ms += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
  }
  // Hours are not held below 24 here, so "36:00:00" gives 129600000 ms; each caller decides
  // whether that is allowed.
  milliseconds =
      ((static_cast<std::int64_t>(hours) * 60 + minutes) * 60 + seconds) * 1000 + fraction_ms;
  return true;
}

}  // namespace

DateTime EncodeDateTime(const DateTimeParts& parts) {
  const auto days =
      static_cast<double>(DaysFromCivil(parts.year, static_cast<unsigned>(parts.month),
                                        static_cast<unsigned>(parts.day)) -
                          kEpochDays);
  const double time =
      static_cast<double>(((parts.hour * 60 + parts.minute) * 60 + parts.second) * 1000 +
                          parts.millisecond) /
      static_cast<double>(kMillisecondsPerDay);
  // Before the epoch the fraction still counts forward from midnight of that day.
  return days < 0 ? days - time : days + time;
}

DateTimeParts DecodeDateTime(DateTime value) {
  // trunc rounds toward zero, so for a value before the epoch the absolute fraction is the time of
  // day: -1.5 gives day -1 at 12:00, as EncodeDateTime wrote it.
  auto days = static_cast<std::int64_t>(std::trunc(value));
  auto milliseconds = std::llround(std::fabs(value - static_cast<double>(days)) *
                                   static_cast<double>(kMillisecondsPerDay));
  // Rounding to whole milliseconds can reach a full day, as 0.99999999999 does; this carries into
  // the next day away from zero, giving day 1 at 00:00.
  if (milliseconds >= kMillisecondsPerDay) {
    milliseconds -= kMillisecondsPerDay;
    days += value < 0 ? -1 : 1;
  }
  DateTimeParts parts;
  CivilFromDays(days + kEpochDays, parts.year, parts.month, parts.day);
  parts.millisecond = static_cast<int>(milliseconds % 1000);
  parts.second = static_cast<int>(milliseconds / 1000 % 60);
  parts.minute = static_cast<int>(milliseconds / 60000 % 60);
  parts.hour = static_cast<int>(milliseconds / 3600000);
  return parts;
}

DateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The local time of the last second asked for: localtime_r takes a lock and works the
  // zone's rules out at every call, and a cycle asks many times a second (a row's marks).
  thread_local std::optional<std::time_t> last_seconds;
  thread_local std::tm local{};
  // The empty optional makes the first call on each thread fill the cache.
  if (seconds != last_seconds) {
    localtime_r(&seconds, &local);
    last_seconds = seconds;
  }
  // The milliseconds come from the clock, not the cache, so they advance while the cached local
  // fields stay the same.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec, static_cast<int>(milliseconds)});
}

// Now is after the epoch, so trunc gives midnight of that day.
DateTime Today() { return std::trunc(Now()); }

namespace {

// Writes `value`, from 0 to 10^width - 1, in `width` digits; returns the end.
char* WriteDigits(char* out, int value, int width) {
  // Fills from the last digit back. Digits above the width are lost, so callers keep the value in
  // range.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// The date ("YYYY-MM-DD"), the time ("hh:mm:ss") or both, written digit by digit: a store
// row sets several, and snprintf cost more than the rest of setting one. A year outside
// 0..9999 keeps printf's form of "%04d".
std::string FormatSqlParts(const DateTimeParts& p, bool with_date, bool with_time) {
  char text[64];
  char* out = text;
  if (with_date) {
    if (p.year >= 0 && p.year <= 9999) {
      out = WriteDigits(out, p.year, 4);
    } else {
      // An int takes at most 11 characters, so 16 bytes are enough and the count snprintf returns
      // is what it wrote; -5 gives "-005".
      out += std::snprintf(out, 16, "%04d", p.year);
    }
    *out++ = '-';
    out = WriteDigits(out, p.month, 2);
    *out++ = '-';
    out = WriteDigits(out, p.day, 2);
  }
  if (with_date && with_time) *out++ = ' ';
  if (with_time) {
    out = WriteDigits(out, p.hour, 2);
    *out++ = ':';
    out = WriteDigits(out, p.minute, 2);
    *out++ = ':';
    out = WriteDigits(out, p.second, 2);
  }
  return std::string(text, out);
}

}  // namespace

std::string FormatSqlDate(DateTime value) {
  return FormatSqlParts(DecodeDateTime(value), true, false);
}

std::string FormatSqlTime(DateTime value) {
  // Whole days are dropped: 1.25 gives "06:00:00".
  return FormatSqlParts(DecodeDateTime(value), false, true);
}

std::string FormatSqlDateTime(DateTime value) {
  return FormatSqlParts(DecodeDateTime(value), true, true);
}

DateTime ParseSqlDateTime(std::string_view text) {
  std::size_t pos = 0;
  // A date is recognised by '-' at positions 4 and 7. Any other text is read as a TIME, which may
  // be negative or longer than a day: "-06:00:00" gives -0.25 and "36:00:00" gives 1.5.
  const bool has_date = text.size() >= 10 && text[4] == '-' && text[7] == '-';
  if (!has_date) {
    const bool negative = Expect(text, pos, '-');
    std::int64_t milliseconds = 0;
    if (!ReadTime(text, pos, milliseconds) || pos != text.size()) NotADateTime(text);
    const double fraction =
        static_cast<double>(milliseconds) / static_cast<double>(kMillisecondsPerDay);
    return negative ? -fraction : fraction;
  }
  int year = 0, month = 0, day = 0;
  if (!ReadNumber(text, pos, 4, year) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 2, month) || !Expect(text, pos, '-') ||
      !ReadNumber(text, pos, 2, day)) {
    NotADateTime(text);
  }
  std::int64_t milliseconds = 0;
  if (pos < text.size()) {
    // A time after a date must be under one day, which a bare TIME need not be.
    if (!Expect(text, pos, ' ') || !ReadTime(text, pos, milliseconds) || pos != text.size() ||
        milliseconds >= kMillisecondsPerDay) {
      NotADateTime(text);
    }
  }
  // This runs before the range test below, which would reject month 0 and day 0. Any time after
  // the zero date is ignored.
  if (year == 0 && month == 0 && day == 0) return 0;  // the server's zero date
  if (month < 1 || month > 12 || day < 1 || day > 31) NotADateTime(text);
  DateTimeParts parts{year, month, day};
  // "1899-12-31 06:00:00" is rebuilt into parts here and encodes as 1.25.
  parts.hour = static_cast<int>(milliseconds / 3600000);
  parts.minute = static_cast<int>(milliseconds / 60000 % 60);
  parts.second = static_cast<int>(milliseconds / 1000 % 60);
  parts.millisecond = static_cast<int>(milliseconds % 1000);
  return EncodeDateTime(parts);
}

}  // namespace quendrel::db
