// One explicit transaction on a connection: begun on construction, rolled back on
// destruction unless committed. A connection lost meanwhile is rolled back by the server.
#pragma once

#include "db/connection.h"

namespace quendrel::db {

class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) {
    connection_.Execute("START TRANSACTION");
  }
  ~Transaction() {
    if (open_ && connection_.Connected()) {
      try {
        connection_.Execute("ROLLBACK");
      } catch (...) {
        // The session is gone or broken; the server rolls back what it held.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit() {
    connection_.Execute("COMMIT");
    open_ = false;
  }

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace quendrel::db
