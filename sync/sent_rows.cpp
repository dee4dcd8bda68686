#include "sync/sent_rows.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "db/transaction.h"

namespace quendrel::sync {
namespace {

using Row = std::vector<std::optional<std::string>>;

std::vector<db::Field*> AllFields(db::Query& query) {
  std::vector<db::Field*> fields;
  for (std::size_t i = 0; i < query.FieldCount(); ++i) fields.push_back(&query.Fields(i));
  return fields;
}

// The fields of `query` named as `like`, found once for all the rows. The same statement
// lists them in the same order, which needs no search; a query with declared fields lists
// its fields in another order than the same query without.
std::vector<db::Field*> FieldsNamedAs(db::Query& query, const std::vector<db::Field*>& like) {
  std::vector<db::Field*> fields = AllFields(query);
  const bool same_order =
      std::equal(fields.begin(), fields.end(), like.begin(), like.end(),
                 [](const db::Field* a, const db::Field* b) { return a->Name() == b->Name(); });
  if (same_order) return fields;
  fields.clear();
  for (const db::Field* field : like) fields.push_back(&query.FieldByName(field->Name()));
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

bool SameValues(const std::vector<db::Field*>& a, const std::vector<db::Field*>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i]->SameValueAs(*b[i])) return false;
  }
  return true;
}

// Whether `now` holds the rows sent. They mostly come back in the order they were read,
// which a comparison in place tells without copying a value; in another order they are
// still the same rows.
bool HoldsRowsSent(const SentRows& sent, const std::vector<db::Field*>& fields_sent, db::Query& now,
                   const std::vector<db::Field*>& fields_now) {
  if (now.RecordCount() != sent.rows.size()) return false;
  bool in_order = true;
  std::size_t k = 0;
  for (now.First(); in_order && !now.Eof(); now.Next(), ++k) {
    sent.source.MoveTo(sent.rows[k]);
    in_order = SameValues(fields_sent, fields_now);
  }
  if (in_order) return true;
  std::vector<Row> rows_sent;
  for (const std::uint64_t row : sent.rows) {
    sent.source.MoveTo(row);
    rows_sent.push_back(CurrentRow(fields_sent));
  }
  std::vector<Row> rows_now;
  for (now.First(); !now.Eof(); now.Next()) rows_now.push_back(CurrentRow(fields_now));
  std::sort(rows_sent.begin(), rows_sent.end());
  std::sort(rows_now.begin(), rows_now.end());
  return rows_sent == rows_now;
}

}  // namespace

bool FlagIfStillAsSent(db::Query& now, const std::string& flag_update, std::uint64_t flags,
                       const SentRows& sent) {
  const std::uint64_t position = sent.source.RecNo();
  db::Connection& connection = now.connection();
  db::Transaction transaction(connection);
  if (connection.Execute(flag_update) != flags) return false;  // a flagged row itself changed
  now.SetSQL(sent.read_again);
  now.Open();
  bool holds = false;
  try {
    const std::vector<db::Field*> fields_sent = AllFields(sent.source);
    holds = HoldsRowsSent(sent, fields_sent, now, FieldsNamedAs(now, fields_sent));
  } catch (...) {
    sent.source.MoveTo(position);
    throw;
  }
  sent.source.MoveTo(position);
  now.Close();
  if (!holds) return false;
  transaction.Commit();
  return true;
}

}  // namespace quendrel::sync
