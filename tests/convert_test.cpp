/*
 * Tests the text conversions of text/convert: StrToInt and StrToIntDef on the same accepted and
 * rejected inputs, the fallback of ReadIniInteger, and StrToTime as a fraction of a day. Rejected
 * text must throw ConversionError, and ErrorMessage captures its message so the exact wording can
 * be compared. StrToIntDef must agree with StrToInt wherever StrToInt succeeds, and return its
 * default of 99 wherever StrToInt throws.
 */
#include "text/convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quendrel::text {
namespace {

// The message of the ConversionError that `convert` throws, or "" when it throws none.
template <typename Convert>
std::string ErrorMessage(Convert convert) {
  // Only ConversionError is caught, so any other exception escapes and fails the calling test
  // instead of reading as "".
  try {
    convert();
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "";
}

struct IntCase {
  const char* input;
  std::int32_t expected;
};

// Leading blanks are accepted ("\t7" in the next test), but a trailing blank, a newline,
// full-width digits and a bare prefix are refused. Values beyond the 32-bit range are refused too,
// whether written in decimal or in hex.
const char* const kNotIntegers[] = {
    "",           " ",           "abc",         "12a",        "1 ",          "1.5",  "+",
    "-",          "$",           "0x",          "-$",         "$G",          "0x1g", "x10",
    "2147483648", "-2147483649", "99999999999", "$100000000", "0x1FFFFFFFF", "--1",  "+-1",
    "\t\n1",      "１２",
};

TEST(ConvertTest, StrToIntReadsIntegers) {
  // Hex is written with $, 0x or 0X, and a sign may come before it. Hex keeps the 32-bit pattern,
  // so $80000000 gives INT32_MIN and $FFFFFFFF gives -1, while the decimal 2147483648 is refused.
  // Leading zeros, as in 0x00000000FF, do not count toward overflow.
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"  42", 42},
      {"\t7", 7},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$1F", 31},
      {"0x3A98", 15000},
      {"0X3a98", 15000},
      {"-$10", -16},
      {" -0x10", -16},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"0x00000000FF", 255},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(StrToInt(c.input), c.expected) << c.input;
    EXPECT_EQ(StrToIntDef(c.input, 99), c.expected) << c.input;
  }
}

TEST(ConvertTest, StrToIntRejectsOtherText) {
  for (const char* input : kNotIntegers) {
    EXPECT_THROW(StrToInt(input), ConversionError) << input;
    EXPECT_EQ(StrToIntDef(input, 99), 99) << input;
  }
}

TEST(ConvertTest, StrToIntNamesTheTextInItsMessage) {
  for (const char* input : kNotIntegers) {
    EXPECT_EQ(ErrorMessage([input] { StrToInt(input); }),
              "'" + std::string(input) + "' is not a valid integer value")
        << input;
  }
}

TEST(ConvertTest, ReadIniIntegerFallsBackToItsDefault) {
  // Text StrToInt would refuse gives the default 10000, and "1e3" is not read as an exponent. Hex
  // is still honoured.
  const IntCase cases[] = {
      {"0x3A98", 15000}, {"0X3A98", 15000}, {"abc", 10000}, {"", 10000}, {"0x", 10000},
      {"0", 0},          {"250", 250},      {"$10", 16},    {"-5", -5},  {"1e3", 10000},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ReadIniInteger(c.input, 10000), c.expected) << c.input;
  }
}

struct TimeCase {
  const char* input;
  int hour;
  int minute;
  int second;
  int millisecond;
};

TEST(ConvertTest, StrToTimeReadsTimesOfDay) {
  const TimeCase cases[] = {
      {"00:00:00", 0, 0, 0, 0},
      {"12:00:00", 12, 0, 0, 0},
      {"23:59:59", 23, 59, 59, 0},
      {"8:05", 8, 5, 0, 0},
      {"18", 18, 0, 0, 0},
      {"9:3:7", 9, 3, 7, 0},
      {"10:20:30.450", 10, 20, 30, 450},
      {"10:20:30.5", 10, 20, 30, 5},
      {"  07:30:00 ", 7, 30, 0, 0},
      {"12 AM", 0, 0, 0, 0},
      {"12:30 am", 0, 30, 0, 0},
      {"12:00:00 PM", 12, 0, 0, 0},
      {"1pm", 13, 0, 0, 0},
      {"11:59:59.999PM", 23, 59, 59, 999},
      {"6:15 Am", 6, 15, 0, 0},
      {"7:00:00\tpM", 19, 0, 0, 0},
  };
  for (const TimeCase& c : cases) {
    // The expected value is milliseconds over a day: "12:00:00" gives 43200000 / 86400000 = 0.5.
    // The digits after the dot count as milliseconds, so "10:20:30.5" is 5 ms. 12 AM maps to hour
    // 0 and 1 PM to 13.
    const double expected =
        (((c.hour * 60 + c.minute) * 60 + c.second) * 1000 + c.millisecond) / 86400000.0;
    EXPECT_DOUBLE_EQ(StrToTime(c.input), expected) << c.input;
  }
  EXPECT_EQ(StrToTime("00:00:00"), 0.0);
  EXPECT_EQ(StrToTime("12:00:00"), 0.5);
}

TEST(ConvertTest, StrToTimeRejectsOtherText) {
  // Refused here: fields out of range (hour 24, minute or second 60, 1000 ms), 0 or 13 with AM/PM,
  // empty or fourth fields, a fraction without seconds, and blanks inside the time.
  const char* const cases[] = {
      "",           "  ",
      "abc",        "24:00:00",
      "12:60",      "12:00:60",
      "1:2:3.1000", "0 AM",
      "13 PM",      "12:",
      ":30",        "12::30",
      "1:2:3:4",    "1:2.5",
      "1.5",        "12:00 XM",
      "12:00 A M",  "12:00 AMX",
      "12h30",      "-1:00",
      "12 : 30",    "99999999999:00",
      "AM",         "12:00:00.",
      "2024-01-01",
  };
  for (const char* input : cases) {
    EXPECT_THROW(StrToTime(input), ConversionError) << input;
    EXPECT_EQ(ErrorMessage([input] { StrToTime(input); }),
              "'" + std::string(input) + "' is not a valid time")
        << input;
  }
}

}  // namespace
}  // namespace quendrel::text
