// The reference scenario's data on the test servers, and a server setting for the tests
// that commit it thousands of times.
#pragma once

#include <set>
#include <string>

#include "tests/test_server.h"

namespace quendrel::testing {

// The reference scenario (tests/data/scenario_*.sql) with the additions of the fault
// tests (tests/data/faults_*.sql, and optionally the volume files faults_volume_*.sql),
// loaded into the three test databases after the fixture created their tables.
class ScenarioData {
 public:
  // `extra`, when given, names more files to load on top: tests/data/<extra>_erp.sql,
  // <extra>_fotos.sql and <extra>_store.sql.
  ScenarioData(AdminConnections& db, bool volume, const std::string& extra = "");
  // Empties every table of the three databases and loads the data again, in one round
  // trip and one transaction on each server. The rows come back with their keys; auto-increment
  // counters go on from where they were, so generated keys differ from run to run.
  void Reset();
  // The codigo of every store order flagged "N" in the data.
  const std::set<std::string>& orders_to_import() const { return orders_to_import_; }

 private:
  AdminConnections& db_;
  std::string internal_reset_sql_, store_reset_sql_;
  std::set<std::string> orders_to_import_;
};

// For tests of thousands of single-statement commits: while it lives, the server writes
// its log to the operating system at each commit but does not flush it to disk each
// time. A server process that dies still loses nothing that way; only the machine's crash
// would.
class RelaxedLogFlush {
 public:
  explicit RelaxedLogFlush(AdminConnection& db);
  ~RelaxedLogFlush();
  RelaxedLogFlush(const RelaxedLogFlush&) = delete;
  RelaxedLogFlush& operator=(const RelaxedLogFlush&) = delete;

 private:
  AdminConnection& db_;
  std::string before_;
};

}  // namespace quendrel::testing
