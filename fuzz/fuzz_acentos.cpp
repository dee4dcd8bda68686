// Name folding over any bytes: never throws, always gives well-formed UTF-8 without
// quotes, leaves plain ASCII as it is, and folding twice changes nothing more.
#include <algorithm>

#include "fuzz/fuzz_check.h"
#include "text/acentos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrel;
  const std::string_view input = fuzz::AsText(data, size);
  const std::string folded = text::Acentos(input);
  fuzz::Require(fuzz::IsValidUtf8(folded), "Acentos gives well-formed UTF-8");
  fuzz::Require(folded.find_first_of("'\"") == std::string::npos, "Acentos removes quotes");
  fuzz::Require(text::Acentos(folded) == folded, "Acentos of its own result changes nothing");
  const bool plain = std::all_of(input.begin(), input.end(), [](char c) {
    return c >= ' ' && c <= '~' && c != '\'' && c != '"';
  });
  if (plain) fuzz::Require(folded == input, "Acentos keeps printable ASCII");
  return 0;
}
