// Small steps shared by the stages that receive rows from the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/batch.h"
#include "db/query.h"
#include "sync/waiting_rows.h"

namespace quendrel::sync {

// The text as an integer when it is one whole: an optional minus sign and decimal digits,
// nothing else. None for empty text, blanks, letters or a value out of range.
std::optional<std::int64_t> ParseInteger(std::string_view text);

// The reason a row waits when `error` refused it: the server's error number, and
// `opening` (such as "Recusado: ") followed by the message.
Reason RefusalOf(std::string_view opening, const std::exception& error);

// The current row of `query` in a text that differs whenever one of its values does.
std::string RowText(db::Query& query);

// The rows of another table that a row's mark covers (an order's items): the mark is set
// only while exactly these rows, each as read, belong to it. Their own marks aside, which
// the stage itself writes.
class CoveredRows {
 public:
  // The rows of `table` where `scope` (for example "pedido = 7").
  CoveredRows(std::string table, std::string scope)
      : table_(std::move(table)), scope_(std::move(scope)) {}
  // Adds the current row of `rows`, a query of that table, as it was read. Every row
  // added comes from the same query.
  void Add(db::Query& rows);
  // The condition for the mark's write.
  std::string Condition() const;

 private:
  std::string table_, scope_;
  std::size_t count_ = 0;
  std::string as_read_;
  std::optional<std::vector<std::string>> compared_;  // the columns compared as read
};

// Store rows marked as received, sent a batch at a time: with one row a batch each mark
// is sent at once. When a send fails, the marks before the failed one have taken effect.
// A mark the store refuses for its row's data goes to `refused` (when given) with the
// row's codigo, and the marks after it are sent; any other failure drops the marks after
// it unsent (their rows stay "N" and are received again) and is thrown.
class ReceivedMarks {
 public:
  using Refused = std::function<void(std::int64_t codigo, const db::Error& error)>;
  ReceivedMarks(db::Query& store, std::size_t rows_per_batch, Refused refused = nullptr)
      : store_(store),
        batch_(store.connection()),
        rows_per_batch_(rows_per_batch),
        refused_(std::move(refused)) {}

  // Marks the store query's current row: sincronizado "S" and ultima_atualizacao the
  // current local date and time. `covered` (from CoveredRows) adds the rows of another
  // table that travelled with it.
  void Mark(std::string_view covered = {});
  // Posts the row the store query is editing into the batch, and sends the batch when
  // it is full. Throws the failure of the post or of the send. A mark is set only while
  // the store row, and the rows it covers, still hold every value as read: a row the store
  // changed meanwhile keeps its flag and is received again.
  void Post(std::string_view covered = {});
  // Sends what is pending.
  void Send();

 private:
  db::Query& store_;
  db::Batch batch_;
  std::size_t rows_per_batch_;
  Refused refused_;
  std::deque<std::int64_t> codigos_;  // of the marks in the batch, in order
};

}  // namespace quendrel::sync
