// What must hold over the ERP, photo and store databases once the cycles have nothing
// left to do, however many statements failed on the way: nothing lost, nothing doubled.
// The checks read the three test databases through one admin connection to each server,
// with database-qualified names, and compare across the servers in the test.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/test_server.h"

namespace quendrel::testing {

class InvariantChecker {
 public:
  // `imported_orders`: the codigo of every store order that the cycles were to import.
  // Orders imported before (flagged "S" from the start) only need their one ERP order.
  InvariantChecker(AdminConnections& db, std::set<std::string> imported_orders)
      : db_(db), imported_orders_(std::move(imported_orders)) {}

  // Every check below; each single comparison counts as one check.
  void CheckAll();

  // Every store order is "S" and has exactly one ERP order, with the store's items
  // (product, quantity and value, as multisets), the customer linked to the store
  // user, and the installments of its condition without duplicates. No ERP item or
  // installment belongs to a codigo without an ERP order.
  void CheckOrders();
  // Every store user is "S" and linked both ways; no ERP customer is doubled.
  void CheckCustomers();
  // The store holds the final values of the settings, every fee, product and photo,
  // and the ERP rows that carry them are flagged as sent.
  void CheckSettings();
  void CheckFees();
  void CheckProducts();
  void CheckPhotos();
  // Every status of an ERP order that came from the store is in the store order, and
  // the ERP order is flagged as sent.
  void CheckStatus();

  // Counts one check, and a violation when `ok` is false.
  void Check(bool ok, const std::string& what);

  int checks() const { return checks_; }
  const std::vector<std::string>& violations() const { return violations_; }

 private:
  void CheckInstallments(const std::string& store_order, const std::string& erp_order);

  AdminConnections& db_;
  std::set<std::string> imported_orders_;
  int checks_ = 0;
  std::vector<std::string> violations_;
};

// Rows that a cycle still has to carry: fees, products and photos flagged "N", store
// users and orders flagged "N", and ERP order statuses not sent yet to an existing store
// order. The store settings travel in every cycle and are not counted.
long long PendingRows(AdminConnections& db);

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

// The executable build/quendrel run as a child process, with its standard output and
// error in a file.
class ServiceProcess {
 public:
  ServiceProcess(const std::vector<std::string>& arguments, const std::string& output);
  ~ServiceProcess();  // kills a child still running
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  void Signal(int signal) const;
  // Waits at most `seconds`; false when the child is still running then.
  bool Wait(double seconds);
  bool exited() const { return exited_; }
  // The exit status, or 128 + the signal that ended the child.
  int status() const { return status_; }

 private:
  int pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// Runs the executable to its end, killing it after `seconds`; the exit status, 128 + a
// signal, or -1 when it had to be killed.
int RunService(const std::vector<std::string>& arguments, const std::string& output,
               double seconds);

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

// Writes a test's figures to <build dir>/figures/<name>.txt, where the test runner
// prints them, and to standard output.
void WriteFigures(const std::string& name, const std::string& figures);

// The statements of the cycle among all those an /ONCE run sent through the fault proxy:
// those after the start-up row "Conectado externo" and before the stop row "PAROU
// SERVICO". Start-up and the cycle are deterministic for a given data set, so statement
// k of another run of the same data is statement k here until something differs.
struct CycleStatements {
  std::size_t start_up = 0;  // statements before the cycle's first
  std::vector<std::string> statements;
};
// Throws when either row is missing.
CycleStatements CycleOf(const std::vector<std::string>& all);

// The file's text, at most `limit` bytes.
std::string ReadFile(const std::string& path, std::size_t limit = 4096);

}  // namespace quendrel::testing
