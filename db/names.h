// Column, table and parameter names compare without regard to ASCII letter case.
#pragma once

#include <cstddef>
#include <string_view>

namespace quendrel::db {

// A-Z to a-z, as std::tolower in the "C" locale, but inline: names are compared many
// times per row, and a library call per character dominated the comparison.
constexpr char FoldAsciiCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Names mostly come in the same letter case: equal bytes need no folding.
    if (a[i] != b[i] && FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

}  // namespace quendrel::db
