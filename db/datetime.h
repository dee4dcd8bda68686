// Date-time values as the stages handle them: a day count with the time of day as its
// fraction, where 0 is 30 December 1899 00:00 (the value a NULL date reads as).
#pragma once

#include <string>
#include <string_view>

namespace quendrel::db {

using DateTime = double;

struct DateTimeParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

DateTime EncodeDateTime(const DateTimeParts& parts);
DateTimeParts DecodeDateTime(DateTime value);

// The machine's local date and time.
DateTime Now();
// The machine's local date, at midnight.
DateTime Today();

// SQL literal bodies (no quotes): "YYYY-MM-DD", "HH:MM:SS", "YYYY-MM-DD HH:MM:SS".
std::string FormatSqlDate(DateTime value);
std::string FormatSqlTime(DateTime value);
std::string FormatSqlDateTime(DateTime value);

// Parses what the server sends for DATE, TIME, DATETIME and TIMESTAMP columns
// ("YYYY-MM-DD", "[-]HH:MM:SS[.ffffff]", "YYYY-MM-DD HH:MM:SS[.ffffff]"). A zero date
// ("0000-00-00") gives 0. Throws db::Error for anything else.
DateTime ParseSqlDateTime(std::string_view text);

}  // namespace quendrel::db
