// Which failures refuse the row's own data, and which concern every row alike.
#include "db/refusal.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "db/error.h"
#include "text/convert.h"

namespace quendrel::db {
namespace {

TEST(Refusal, ServerErrorNumbers) {
  const struct {
    unsigned int code;
    bool row_data;
    const char* what;
  } cases[] = {
      {1048, true, "column cannot be null"},
      {1062, true, "duplicate entry"},
      {1169, true, "unique constraint"},
      {1263, true, "NULL supplied to NOT NULL column"},
      {1264, true, "out of range value"},
      {1265, true, "data truncated"},
      {1292, true, "incorrect date/time value"},
      {1300, true, "invalid character string"},
      {1365, true, "division by 0"},
      {1366, true, "incorrect string value"},
      {1406, true, "data too long"},
      {1411, true, "incorrect value for function"},
      {1452, true, "foreign key: the row names nothing"},
      {1586, true, "duplicate entry with key name"},
      {1690, true, "value out of range in an expression"},
      {1918, true, "cannot convert character"},
      {3819, true, "check constraint (MySQL)"},
      {4025, true, "constraint failed (MariaDB)"},
      {0, false, "the layer's own error"},
      {1021, false, "disk full"},
      {1044, false, "access denied to the database"},
      {1045, false, "access denied for the user"},
      {1054, false, "unknown column"},
      {1114, false, "table full"},
      {1142, false, "command denied"},
      {1146, false, "missing table"},
      {1205, false, "lock wait timeout"},
      {1213, false, "deadlock"},
      {1364, false, "column without default: the schema"},
      {1451, false, "row referenced by other rows"},
      {1644, true, "a trigger's SIGNAL on the row's own statement"},
      {2006, false, "server gone away"},
      {2013, false, "connection lost during the query"},
      {3024, false, "statement time limit"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRowDataErrorNumber(c.code), c.row_data) << c.code << " " << c.what;
    EXPECT_EQ(RefusesRowData(Error("message", c.code, c.code >= 2000)), c.row_data)
        << c.code << " " << c.what;
  }
}

TEST(Refusal, ErrorsOfTheLayerAndOthers) {
  EXPECT_TRUE(RefusesRowData(ValueError("'12abc' is not a valid floating point value")));
  EXPECT_FALSE(
      RefusesRowData(Error("0 record(s) updated. Only one record should have been updated.")));
  EXPECT_FALSE(RefusesRowData(Error("Field 'x' not found")));
  EXPECT_FALSE(RefusesRowData(std::runtime_error("Erro")));
  EXPECT_FALSE(RefusesRowData(text::ConversionError("'x' is not a valid integer value")));
}

}  // namespace
}  // namespace quendrel::db
