// Small steps shared by the stages that receive rows from the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "db/batch.h"
#include "db/query.h"

namespace quendrel::sync {

// The text as an integer when it is one whole: an optional minus sign and decimal digits,
// nothing else. None for empty text, blanks, letters or a value out of range.
std::optional<std::int64_t> ParseInteger(std::string_view text);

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
  // current local date and time.
  void Mark();
  // Posts the row the store query is editing into the batch, and sends the batch when
  // it is full. Throws the failure of the post or of the send. A mark is set only while
  // the store row still holds every value as read: a row the store changed meanwhile
  // keeps its flag and is received again.
  void Post();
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
