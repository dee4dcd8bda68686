/*
 * Holds the shared receive helpers: integer parsing, refusal reasons, a row's text, and the
 * CoveredRows and ReceivedMarks classes. CoveredRows builds, for each row added, an exists clause
 * that matches that row as read, leaving out the mark columns. Condition puts a count check in
 * front of those clauses. ReceivedMarks writes the mark columns, posts the row into a batch
 * guarded by the covered condition, and keeps the codigos in batch order. Send must run at the end
 * for the marks still pending.
 */
#include "sync/receive_helpers.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <vector>

#include "db/refusal.h"

namespace quendrel::sync {

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // A stop before the end means trailing text: "12a" stops after "12" and gives none.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

namespace {
// The columns a mark writes.
constexpr std::string_view kMarkColumns[] = {"sincronizado", "ultima_atualizacao"};
}  // namespace

Reason RefusalOf(std::string_view opening, const std::exception& error) {
  return {db::ErrorNumberOf(error), std::string(opening) + error.what()};
}

std::string RowText(db::Query& query) {
  std::string values;
  for (std::size_t i = 0; i < query.FieldCount(); ++i) {
    const db::Field& field = query.Fields(i);
    // Length first, so that no two different rows give the same text.
    if (field.IsNull()) {
      // This text never matches a value's text, since a value's text starts with its length digits
      // ("ab" gives "2:ab").
      values += "-:";
      continue;
    }
    const std::string value = field.AsString();
    values += std::to_string(value.size());
    values += ':';
    values += value;
  }
  return values;
}

void CoveredRows::Add(db::Query& rows) {
  if (!compared_) {  // the rows added come from one query: the same columns every time
    compared_.emplace();
    for (std::size_t i = 0; i < rows.FieldCount(); ++i) {
      const std::string& name = rows.Fields(i).Name();
      if (std::find(std::begin(kMarkColumns), std::end(kMarkColumns), name) ==
          std::end(kMarkColumns)) {
        compared_->push_back(name);
      }
    }
  }
  as_read_ += " and exists (select 1 from ";
  as_read_ += table_;
  as_read_ += " where ";
  as_read_ += scope_;
  as_read_ += " and ";
  as_read_ += rows.StillAsRead(table_, *compared_);
  as_read_ += ')';
  ++count_;
}

std::string CoveredRows::Condition() const {
  // With two rows added the count must be 2, so a third row added since the read fails the
  // condition.
  return "(select count(*) from " + table_ + " where " + scope_ + ") = " + std::to_string(count_) +
         as_read_;
}

void ReceivedMarks::Mark(std::string_view covered) {
  store_.Edit();
  store_.FieldByName(kMarkColumns[0]).SetString("S");
  store_.FieldByName(kMarkColumns[1]).SetDateTime(db::Now());
  Post(covered);
}

void ReceivedMarks::Post(std::string_view covered) {
  const std::int64_t codigo = store_.FieldByName("codigo").AsLargeInt();
  const std::size_t before = batch_.size();
  store_.PostIfStillAsRead(batch_, {}, covered);
  // Only a post that added a statement records its codigo, so codigos_ stays one to one with the
  // batch.
  if (batch_.size() > before) codigos_.push_back(codigo);
  if (batch_.size() >= rows_per_batch_) Send();
}

void ReceivedMarks::Send() {
  while (!batch_.empty()) {
    db::Batch::Outcome outcome = batch_.Send();
    codigos_.erase(codigos_.begin(), codigos_.begin() + static_cast<std::ptrdiff_t>(outcome.done));
    if (!outcome.error) break;
    // After the marks that took effect are dropped, the front codigo is the failed mark's.
    const std::int64_t codigo = codigos_.front();
    codigos_.pop_front();
    if (!refused_ || !db::RefusesRowData(*outcome.error)) {
      batch_.Clear();
      codigos_.clear();
      throw *outcome.error;
    }
    // The loop goes on and sends the marks after the refused one.
    refused_(codigo, *outcome.error);
  }
}

}  // namespace quendrel::sync
