#include "sync/sent_rows.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "db/transaction.h"

namespace quendrel::sync {
namespace {

using Row = std::vector<std::optional<std::string>>;

// The current row's values, by column name: a query with declared fields lists its fields
// in another order than the same query without.
Row CurrentRow(db::Query& query, const std::vector<std::string>& names) {
  Row row;
  for (const std::string& name : names) {
    db::Field& field = query.FieldByName(name);
    row.push_back(field.IsNull() ? std::nullopt : std::optional(field.AsString()));
  }
  return row;
}

// The rows as a sorted list: the same rows in another order are the same rows.
std::vector<Row> Sorted(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

bool FlagIfStillAsSent(db::Connection& connection, const std::string& flag_update,
                       std::uint64_t flags, const SentRows& sent) {
  const std::uint64_t position = sent.source.RecNo();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < sent.source.FieldCount(); ++i) {
    names.push_back(sent.source.Fields(i).Name());
  }
  std::vector<Row> sent_rows;
  for (const std::uint64_t row : sent.rows) {
    sent.source.MoveTo(row);
    sent_rows.push_back(CurrentRow(sent.source, names));
  }
  sent.source.MoveTo(position);

  db::Transaction transaction(connection);
  if (connection.Execute(flag_update) != flags) return false;  // a flagged row itself changed
  db::Query now(connection);
  now.SetSQL(sent.read_again);
  now.Open();
  std::vector<Row> rows_now;
  for (; !now.Eof(); now.Next()) rows_now.push_back(CurrentRow(now, names));
  now.Close();
  if (Sorted(std::move(rows_now)) != Sorted(std::move(sent_rows))) return false;
  transaction.Commit();
  return true;
}

}  // namespace quendrel::sync
