/*
 * Sends a Batch's queued writes in one call to Connection::ExecuteBatch, then checks each write's
 * matched-row count in order, stopping at the first that is neither one row nor an allowed zero on
 * a conditional write. After a failure the writes after the failed one go back into the batch.
 */
#include "db/batch.h"

namespace quendrel::db {

Error NotOneRow(std::uint64_t matched) {
  return Error(std::to_string(matched) +
               " record(s) updated. Only one record should have been updated.");
}

Batch::Outcome Batch::Send() {
  std::vector<std::string> statements;
  // Swapping leaves the batch empty while it sends, so on success every write is gone without a
  // separate Clear.
  statements.swap(statements_);
  std::vector<bool> conditional;
  conditional.swap(conditional_);
  Connection::BatchResult result = connection_->ExecuteBatch(statements);
  Outcome outcome;
  for (const std::uint64_t matched : result.matched) {
    // outcome.done is also the index of the write being checked, since every earlier write passed.
    const bool left_alone = matched == 0 && conditional[outcome.done];
    if (matched != 1 && !left_alone) {
      outcome.error = NotOneRow(matched);
      break;
    }
    ++outcome.done;
  }
  // A row-count failure takes precedence over an error ExecuteBatch reported.
  if (!outcome.error) outcome.error = std::move(result.error);
  if (outcome.error) {
    // This drops the writes that succeeded and the failed one. For example, with five writes where
    // the third fails, done is 2, so the first three are erased and the last two stay queued.
    const auto sent = static_cast<std::ptrdiff_t>(outcome.done + 1);
    statements.erase(statements.begin(), statements.begin() + sent);
    conditional.erase(conditional.begin(), conditional.begin() + sent);
    statements_ = std::move(statements);
    conditional_ = std::move(conditional);
  }
  return outcome;
}

}  // namespace quendrel::db
