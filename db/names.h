// Column, table and parameter names: compared without regard to ASCII letter case, and
// quoted for SQL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// A hash and an equality for names as EqualsIgnoreCase compares them (FNV-1a over the
// folded bytes), for a map looked up by name.
struct FoldedNameHash {
  std::size_t operator()(std::string_view name) const noexcept {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : name) {
      hash ^= static_cast<unsigned char>(FoldAsciiCase(c));
      hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
  }
};
struct FoldedNameEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return EqualsIgnoreCase(a, b);
  }
};

// A table, column or database name as SQL quotes it: in backticks, a backtick doubled.
inline std::string QuoteName(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '`';
  if (name.find('`') == std::string_view::npos) {
    quoted += name;
  } else {
    for (char c : name) {
      if (c == '`') quoted += '`';
      quoted += c;
    }
  }
  quoted += '`';
  return quoted;
}

}  // namespace quendrel::db
