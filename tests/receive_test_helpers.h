// Helpers shared by the tests of the stages that receive from the store.
#pragma once

#include <string>

namespace quendrel::testing {

// The value as a MySQL string literal, for arranging data through an admin connection.
inline std::string Lit(const std::string& value) {
  std::string literal = "'";
  for (char c : value) {
    if (c == '\\' || c == '\'') literal += c;
    literal += c;
  }
  return literal + "'";
}

}  // namespace quendrel::testing
