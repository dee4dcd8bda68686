// Rows of an ERP query sent to the store in batches: per batch one round trip reads the
// store rows the batch will edit and one round trip (more only past the server's packet
// limit) writes them; then each row whose write took effect gets its own after-step, the
// stage's flags. The outcome is the one of sending row by row: the same upsert by key
// and post rules per row, and when a write fails, the rows before it are done and
// flagged, no row after it is sent, and the error leaves with the source on the failed
// row. A batch of one row sends exactly the statements of row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "db/query.h"

namespace quendrel::sync {

// The store key of a row, as integers in the order of the store's key columns.
using Key = std::vector<std::int64_t>;

struct BatchSend {
  db::Query& source;  // open, on the first row to send
  db::Query& target;  // of the store connection; its text is replaced by `read`
  // The store key of the source's current row.
  std::function<Key()> key;
  // The store columns that hold the key, in its order.
  std::vector<std::string> key_columns;
  // The store read for the keys of a batch; it may return more rows than those keys.
  std::function<std::string(const std::vector<Key>&)> read;
  // A key without a store row starts a new one when true, else the row is passed over:
  // nothing is written and its after-step does not run.
  bool insert_missing = true;
  // Fills the store row being edited or added from the source's current row.
  std::function<void()> fill;
  // Runs once the target stands on a batch's store rows, before the first fill: where
  // `fill` can find the target's fields once for all the rows of the batch.
  std::function<void()> target_opened = nullptr;
  // Runs for each row whose write took effect (or that needed none), source on it.
  std::function<void()> after;
  // Runs once the after-steps of a batch's rows have run, a failed row or not: work the
  // rows of a batch can share, such as their flags.
  std::function<void()> after_batch = nullptr;
  // Runs before each row is worked on (letting the main loop's messages through).
  std::function<void()> each_row = nullptr;
  // Asked before each batch: true ends the send there, the source on the batch's first row,
  // which and the rows after it are left for the next cycle.
  std::function<bool()> time_is_up = nullptr;
  // Asked, source on the row, about a failure of the row's fill or write: true when the
  // row waits (its after-step does not run) and the rows after it go on.
  std::function<bool(const std::exception&)> refused = nullptr;
};

// Sends the source's rows from its current one to its end, up to `rows_per_batch` rows a
// batch. A batch also ends before a row whose key is already in it, so that the row reads
// what the earlier one wrote. Answers how many rows were left for the next cycle because
// the time was up: 0 when it went to the end.
std::uint64_t SendInBatches(const BatchSend& send, std::size_t rows_per_batch);

// The condition on the first key column that picks the keys of a batch: "= a" for one
// key (the text row by row sends), "in (a, b, c)" for several.
std::string FirstColumnMatches(const std::vector<Key>& keys);

}  // namespace quendrel::sync
