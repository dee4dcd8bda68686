#include "db/batch.h"

namespace quendrel::db {

Error NotOneRow(std::uint64_t matched) {
  return Error(std::to_string(matched) +
               " record(s) updated. Only one record should have been updated.");
}

Batch::Outcome Batch::Send() {
  std::vector<std::string> statements;
  statements.swap(statements_);
  Connection::BatchResult result = connection_->ExecuteBatch(statements);
  Outcome outcome;
  for (const std::uint64_t matched : result.matched) {
    if (matched != 1) {
      outcome.error = NotOneRow(matched);
      break;
    }
    ++outcome.done;
  }
  if (!outcome.error) outcome.error = std::move(result.error);
  if (outcome.error) {
    statements.erase(statements.begin(),
                     statements.begin() + static_cast<std::ptrdiff_t>(outcome.done + 1));
    statements_ = std::move(statements);
  }
  return outcome;
}

}  // namespace quendrel::db
