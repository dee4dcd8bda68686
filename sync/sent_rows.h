// A send stage's flag covers every value it sent for a row, whichever table the value came
// from: a brand's name, a price table's state, a product's group. The flag is written in a
// transaction and kept only when the stage's own query, read again for that row after the
// flag's write has locked it, still yields exactly the rows sent. An edit committed before
// that read shows as a difference and keeps the flag "N"; one committed after it waits for
// the lock and flags the row "N" again after us.
#pragma once

#include <cstdint>
#include <string>

#include "db/connection.h"
#include "db/query.h"

namespace quendrel::sync {

struct SentRows {
  db::Query& source;  // the stage's open query; its rows [first, end) were sent
  std::uint64_t first;
  std::uint64_t end;
  std::string read_again;  // the stage's query for the same row, as it stands now
};

// Runs `flag_update` (conditional on the flag's row as read) and keeps it only when
// `sent` still holds. Answers whether the flag was set. The source stays on its row.
bool FlagIfStillAsSent(db::Connection& connection, const std::string& flag_update,
                       const SentRows& sent);

}  // namespace quendrel::sync
