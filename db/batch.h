// Row writes of queries bound to one connection, collected and sent together
// (Connection::ExecuteBatch) instead of one round trip each.
//
// A Batch belongs to one thread, like its connection. Queries add to it through
// Query::Post(Batch&).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"

namespace quendrel::db {

class Batch {
 public:
  explicit Batch(Connection& connection) : connection_(&connection) {}

  Connection& connection() const { return *connection_; }
  std::size_t size() const { return statements_.size(); }
  bool empty() const { return statements_.empty(); }

  // One write that must match exactly one row, as Post requires.
  void Add(std::string statement) { Add(std::move(statement), false); }
  // One write that may also match no row: a conditional write (a flag set only while its
  // row still holds what was read) whose row changed meanwhile leaves it alone, and that
  // is no failure.
  void AddConditional(std::string statement) { Add(std::move(statement), true); }

  // What Send did: the writes carried out, from the first on (a conditional write that
  // matched no row included), and why the next one failed. A write that matched no row
  // (unless conditional) or several fails with Post's message; unlike a refused write,
  // the server has then run the writes after it as well.
  struct Outcome {
    std::size_t done = 0;
    std::optional<Error> error;
  };
  // Sends the writes in order. The batch keeps the writes after a failed one, for the
  // caller to send again or Clear.
  Outcome Send();
  void Clear() noexcept {
    statements_.clear();
    conditional_.clear();
  }

 private:
  void Add(std::string statement, bool conditional) {
    statements_.push_back(std::move(statement));
    conditional_.push_back(conditional);
  }

  Connection* connection_;
  std::vector<std::string> statements_;
  std::vector<bool> conditional_;  // per statement
};

// Post's message for a write that did not match exactly one row.
Error NotOneRow(std::uint64_t matched);

}  // namespace quendrel::db
