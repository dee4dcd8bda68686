// The configuration conversions over any text: StrToInt either throws ConversionError or
// gives a value that StrToIntDef and ReadIniInteger agree on and whose decimal text reads
// back the same; StrToTime either throws ConversionError or gives a fraction of one day.
#include <string>

#include "fuzz/fuzz_check.h"
#include "text/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrel;
  const std::string_view input = fuzz::AsText(data, size);
  // what() is a C string: a NUL in the text ends the message there.
  const bool whole_message = input.find('\0') == std::string_view::npos;
  bool integer = false;
  std::int32_t value = 0;
  try {
    value = text::StrToInt(input);
    integer = true;
  } catch (const text::ConversionError& e) {
    fuzz::Require(
        !whole_message || std::string_view(e.what()).ends_with("' is not a valid integer value"),
        "StrToInt names the text it refuses");
  }
  if (integer) {
    fuzz::Require(text::StrToIntDef(input, 7) == value, "StrToIntDef agrees with StrToInt");
    fuzz::Require(text::StrToIntDef(input, -7) == value, "StrToIntDef ignores its default");
    fuzz::Require(text::StrToInt(std::to_string(value)) == value, "decimal text reads back");
  } else {
    fuzz::Require(text::StrToIntDef(input, 7) == 7, "StrToIntDef falls back to its default");
    fuzz::Require(text::ReadIniInteger(input, 9) == 9, "ReadIniInteger falls back too");
  }
  try {
    const double time = text::StrToTime(input);
    fuzz::Require(time >= 0 && time < 1, "StrToTime gives a fraction of one day");
  } catch (const text::ConversionError& e) {
    fuzz::Require(!whole_message || std::string_view(e.what()).ends_with("' is not a valid time"),
                  "StrToTime names the text it refuses");
  }
  return 0;
}
