// The CPF mask over any bytes: the digits of the input, in order, with the mask's
// separators; a value of exactly the mask's digits fills the mask.
#include "fuzz/fuzz_check.h"
#include "text/acentos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrel;
  const std::string_view input = fuzz::AsText(data, size);
  const std::string masked = text::FormataCPF(input);
  const std::string digits = fuzz::Digits(input);
  const std::string_view mask = "000.000.000-00";
  fuzz::Require(masked.size() == digits.size() + 3, "FormataCPF adds 3 separators");
  fuzz::Require(fuzz::Digits(masked) == digits, "FormataCPF keeps the digits in order");
  std::string separators;
  for (char c : masked) {
    if (c < '0' || c > '9') separators += c;
  }
  std::string expected_separators;
  for (char c : mask) {
    if (c < '0' || c > '9') expected_separators += c;
  }
  fuzz::Require(separators == expected_separators, "FormataCPF separators in mask order");
  if (digits.size() == fuzz::Digits(mask).size()) {
    std::string filled(mask);
    std::size_t next = 0;
    for (char& c : filled) {
      if (c == '0') c = digits[next++];
    }
    fuzz::Require(masked == filled, "FormataCPF fills the mask");
  }
  return 0;
}
