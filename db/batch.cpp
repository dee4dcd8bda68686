#include "db/batch.h"

namespace quendrel::db {

Error NotOneRow(std::uint64_t matched) {
  return Error(std::to_string(matched) +
               " record(s) updated. Only one record should have been updated.");
}

Batch::Outcome Batch::Send() {
  std::vector<std::string> statements;
  statements.swap(statements_);
  std::vector<bool> conditional;
  conditional.swap(conditional_);
  Connection::BatchResult result = connection_->ExecuteBatch(statements);
  Outcome outcome;
  for (const std::uint64_t matched : result.matched) {
    const bool left_alone = matched == 0 && conditional[outcome.done];
    if (matched != 1 && !left_alone) {
      outcome.error = NotOneRow(matched);
      return outcome;
    }
    ++outcome.done;
  }
  outcome.error = std::move(result.error);
  return outcome;
}

}  // namespace quendrel::db
