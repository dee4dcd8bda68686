// Tells a statement refused for the values of the row it carries from every other failure.
// A refused row can wait for its data to be corrected while the rows after it travel; any
// other failure (a lost connection, a missing table, a denied permission, a full disk)
// concerns every row alike.
#pragma once

#include <exception>

namespace quendrel::db {

// Whether the server error number means that the values of the row were refused: too
// long, out of range, not a valid value of the column's type or character set, NULL where
// none is allowed, a duplicate key, a failed constraint. The table is in refusal.cpp.
bool IsRowDataErrorNumber(unsigned int code);

// Whether `error` refuses the row's own data: a db::Error with such a number, or a
// db::ValueError (a value this layer cannot convert). Anything else, including the layer's
// other errors (a field not found, "N record(s) updated"), is not.
bool RefusesRowData(const std::exception& error);

// The server's error number of `error`, 0 when it is no server error.
unsigned int ErrorNumberOf(const std::exception& error);

// What a statement found missing, when its failure is about the schema or the user's rights
// rather than about its data or the connection.
enum class Missing { kNothing, kPrivilege, kTable, kColumn };
Missing MissingOf(const std::exception& error);

}  // namespace quendrel::db
