// A send stage's flag covers every value it sent for a row, whichever table the value came
// from: a brand's name, a price table's state, a product's group. The flag is written in a
// transaction and kept only when the stage's own query, read again for the flagged rows
// after the flag's write has locked them, still yields exactly the rows sent. An edit committed
// before that read shows as a difference and keeps the flag "N"; one committed after it waits for
// the lock and flags the row "N" again after us.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"

namespace quendrel::sync {

struct SentRows {
  db::Query& source;                // the stage's open query
  std::vector<std::uint64_t> rows;  // its rows that were sent
  std::string read_again;           // the stage's query for the flagged rows, as they stand now
};

// Runs `flag_update`, conditional on each flagged row as read, and keeps it only when it
// set all `flags` flags and `sent` still holds, read again through `now`: a query of the
// connection the flags are in, kept by the stage so that the read of every batch reuses
// its columns. Answers whether the flags were set. The source stays on its row.
bool FlagIfStillAsSent(db::Query& now, const std::string& flag_update, std::uint64_t flags,
                       const SentRows& sent);

}  // namespace quendrel::sync
