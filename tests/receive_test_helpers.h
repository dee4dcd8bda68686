// Helpers shared by the tests of the stages that receive from the store.
#pragma once

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_server.h"

namespace quendrel::testing {

// Column names with their values as SQL literals.
using Columns = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

// The value as a MySQL string literal, for arranging data through an admin connection.
inline std::string Lit(const std::string& value) {
  std::string literal = "'";
  for (char c : value) {
    if (c == '\\' || c == '\'') literal += c;
    literal += c;
  }
  return literal + "'";
}

// Inserts one row and returns its generated key.
inline std::string InsertRow(AdminConnection& db, const std::string& table,
                             const Columns& columns) {
  std::string names;
  std::string values;
  for (const auto& [name, value] : columns) {
    names += (names.empty() ? "" : ", ") + name;
    values += (values.empty() ? "" : ", ") + value;
  }
  db.Exec("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")");
  return db.Value("SELECT LAST_INSERT_ID()");
}

// A waiting row's text without the server's error number it names:
// "AGUARDANDO usuario 50 (erro 1406). Recusado: ..." gives "AGUARDANDO usuario 50. Recusado: ...".
inline std::string WithoutErrorNumber(const std::string& row) {
  static const std::regex number(R"(^(AGUARDANDO [^.]*) \(erro [0-9]+\)\. )");
  return std::regex_replace(row, number, "$1. ", std::regex_constants::format_first_only);
}

}  // namespace quendrel::testing
