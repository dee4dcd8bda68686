#include "sync/sent_rows.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "db/transaction.h"

namespace quendrel::sync {
namespace {

using Row = std::vector<std::optional<std::string>>;

// The fields of these names, found once for all the rows: a query with declared fields
// lists its fields in another order than the same query without.
std::vector<db::Field*> FieldsNamed(db::Query& query, const std::vector<std::string>& names) {
  std::vector<db::Field*> fields;
  for (const std::string& name : names) fields.push_back(&query.FieldByName(name));
  return fields;
}

Row CurrentRow(const std::vector<db::Field*>& fields) {
  Row row;
  row.reserve(fields.size());
  for (const db::Field* field : fields) {
    row.push_back(field->IsNull() ? std::nullopt : std::optional(field->AsString()));
  }
  return row;
}

// The same rows in another order are the same rows. They mostly come back in the order
// they were read, which needs no sort to tell.
bool SameRows(std::vector<Row> a, std::vector<Row> b) {
  if (a == b) return true;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

}  // namespace

bool FlagIfStillAsSent(db::Connection& connection, const std::string& flag_update,
                       std::uint64_t flags, const SentRows& sent) {
  const std::uint64_t position = sent.source.RecNo();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < sent.source.FieldCount(); ++i) {
    names.push_back(sent.source.Fields(i).Name());
  }
  const std::vector<db::Field*> source_fields = FieldsNamed(sent.source, names);
  std::vector<Row> sent_rows;
  for (const std::uint64_t row : sent.rows) {
    sent.source.MoveTo(row);
    sent_rows.push_back(CurrentRow(source_fields));
  }
  sent.source.MoveTo(position);

  db::Transaction transaction(connection);
  if (connection.Execute(flag_update) != flags) return false;  // a flagged row itself changed
  db::Query now(connection);
  now.SetSQL(sent.read_again);
  now.Open();
  std::vector<Row> rows_now;
  if (!now.Eof()) {
    const std::vector<db::Field*> fields_now = FieldsNamed(now, names);
    for (; !now.Eof(); now.Next()) rows_now.push_back(CurrentRow(fields_now));
  }
  now.Close();
  if (!SameRows(std::move(rows_now), std::move(sent_rows))) return false;
  transaction.Commit();
  return true;
}

}  // namespace quendrel::sync
