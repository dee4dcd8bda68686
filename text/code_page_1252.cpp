/*
 * Converts between code page 1252 bytes and UTF-16 code units using two tables from the included
 * file. A byte-indexed array decodes each byte directly. A table sorted by code unit encodes by
 * binary search and falls back to kBestFit1252Default when a unit is missing.
 */
#include "text/code_page_1252.h"

#include <algorithm>
#include <iterator>

namespace quendrel::text {
namespace {

// One entry of the encoding table, which maps a code unit, or a best-fit substitute for it, to its
// byte.
struct BestFit1252Entry {
  char16_t unit;
  unsigned char byte;
};

#include "text/bestfit1252_table.inc"

}  // namespace

char16_t FromCodePage1252(unsigned char byte) { return kBestFit1252Bytes[byte]; }

unsigned char ToCodePage1252(std::optional<char16_t> unit) {
  if (!unit) return kBestFit1252Default;
  const auto* const end = std::end(kBestFit1252Units);
  // lower_bound relies on kBestFit1252Units being sorted by unit in ascending order; the equality
  // test at the return rejects the nearest larger entry.
  const auto* const found =
      std::lower_bound(std::begin(kBestFit1252Units), end, *unit,
                       [](const BestFit1252Entry& entry, char16_t u) { return entry.unit < u; });
  return found != end && found->unit == *unit ? found->byte : kBestFit1252Default;
}

}  // namespace quendrel::text
