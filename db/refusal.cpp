#include "db/refusal.h"

#include <algorithm>
#include <array>

#include "db/error.h"

namespace quendrel::db {
namespace {

// Server error numbers (MariaDB and MySQL) raised by the values of the row a statement
// writes. Deliberately left out, so that they keep ending or stopping their stage:
//   1364 a column without default that the statement does not fill: the schema, every row;
//   1451 a row referenced by other rows: about those rows, not this one;
//   1054, 1146 (unknown column, missing table), 1044, 1045, 1142, 1143 (permissions),
//   1021, 1114 (disk or table full), 1205, 1213 (lock wait, deadlock), 2006, 2013 (lost
//   connection) and every other number.
constexpr std::array kRowDataErrors = {
    1048u,  // ER_BAD_NULL_ERROR: Column '%s' cannot be null
    1062u,  // ER_DUP_ENTRY: Duplicate entry '%s' for key %d
    1169u,  // ER_DUP_UNIQUE: Can't write, because of unique constraint, to table '%s'
    1263u,  // ER_WARN_NULL_TO_NOTNULL: NULL supplied to NOT NULL column '%s'
    1264u,  // ER_WARN_DATA_OUT_OF_RANGE: Out of range value for column '%s'
    1265u,  // WARN_DATA_TRUNCATED: Data truncated for column '%s'
    1292u,  // ER_TRUNCATED_WRONG_VALUE: Incorrect %s value: '%s'
    1300u,  // ER_INVALID_CHARACTER_STRING: Invalid %s character string: '%s'
    1365u,  // ER_DIVISION_BY_ZERO: Division by 0
    1366u,  // ER_TRUNCATED_WRONG_VALUE_FOR_FIELD: Incorrect %s value: '%s' for column '%s'
    1406u,  // ER_DATA_TOO_LONG: Data too long for column '%s'
    1411u,  // ER_WRONG_VALUE_FOR_TYPE: Incorrect %s value: '%s' for function %s
    1452u,  // ER_NO_REFERENCED_ROW_2: a foreign key constraint fails (the row names nothing)
    1586u,  // ER_DUP_ENTRY_WITH_KEY_NAME: Duplicate entry '%s' for key '%s'
    1644u,  // ER_SIGNAL_EXCEPTION: a trigger's SIGNAL, raised by the row's own statement
    1690u,  // ER_DATA_OUT_OF_RANGE: %s value is out of range in '%s'
    1918u,  // ER_CANNOT_CONVERT_CHARACTER: Cannot convert '%s' character 0x%s to '%s'
    3819u,  // ER_CHECK_CONSTRAINT_VIOLATED (MySQL): Check constraint '%s' is violated
    4025u,  // ER_CONSTRAINT_FAILED (MariaDB): CONSTRAINT %s failed for %s
};

}  // namespace

bool IsRowDataErrorNumber(unsigned int code) {
  return std::find(kRowDataErrors.begin(), kRowDataErrors.end(), code) != kRowDataErrors.end();
}

bool RefusesRowData(const std::exception& error) {
  if (dynamic_cast<const ValueError*>(&error) != nullptr) return true;
  return IsRowDataErrorNumber(ErrorNumberOf(error));
}

unsigned int ErrorNumberOf(const std::exception& error) {
  const auto* db_error = dynamic_cast<const Error*>(&error);
  return db_error != nullptr ? db_error->code() : 0;
}

Missing MissingOf(const std::exception& error) {
  switch (ErrorNumberOf(error)) {
    case 1044u:  // ER_DBACCESS_DENIED_ERROR: Access denied for user '%s'@'%s' to database '%s'
    case 1142u:  // ER_TABLEACCESS_DENIED_ERROR: %s command denied to user '%s'@'%s' for table
    case 1143u:  // ER_COLUMNACCESS_DENIED_ERROR: %s command denied ... for column '%s'
      return Missing::kPrivilege;
    case 1146u:  // ER_NO_SUCH_TABLE: Table '%s.%s' doesn't exist
      return Missing::kTable;
    case 1054u:  // ER_BAD_FIELD_ERROR: Unknown column '%s' in '%s'
      return Missing::kColumn;
    default:
      return Missing::kNothing;
  }
}

}  // namespace quendrel::db
