// The server dies or freezes under a running service.
//
// Killed: the executable runs as a service (/RUN, a cycle every 200 ms) over the fault
// scenario with volume added, and the MariaDB server of the tests is killed with SIGKILL
// at random moments (seedable: QUENDREL_CRASH_SEED), a bounded number of times, and
// started again on the same data directory. Before each kill every row is flagged to
// travel again, so that each kill falls into busy cycles. Once the service has carried
// everything, the invariants of tests/invariants.h must hold.
//
// Frozen: the server is stopped with SIGSTOP just as a chosen statement of an /ONCE
// cycle reaches it (through FaultProxy). The connect and read time-outs of the
// configuration (2 s each) must end the cycle, within a bound derived from them, instead
// of leaving it waiting forever.
//
// Only the server of this test run (QUENDREL_TEST_DB_DIR) is ever signalled, and it is
// running and thawed again when each test ends, whatever happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "service/host.h"
#include "tests/fault_proxy.h"
#include "tests/figures.h"
#include "tests/invariants.h"
#include "tests/run_command.h"
#include "tests/scenario.h"
#include "tests/scenario_data.h"
#include "tests/service_process.h"

namespace quendrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string RequiredEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

// The MariaDB server of this test run: the one scripts/test-db.sh started in
// QUENDREL_TEST_DB_DIR.
class TestDatabaseServer {
 public:
  TestDatabaseServer() : dir_(RequiredEnv("QUENDREL_TEST_DB_DIR")) {}

  pid_t Pid() const {
    std::ifstream file(dir_ + "/mysqld.pid");
    long pid = 0;
    file >> pid;
    if (pid <= 1) throw std::runtime_error("no server pid in " + dir_ + "/mysqld.pid");
    return static_cast<pid_t>(pid);
  }

  void Signal(int signal) const { kill(Pid(), signal); }

  // Kills the server and waits until it is gone (a zombie counts as gone: it holds no
  // file or port any more).
  bool Kill() const {
    const pid_t pid = Pid();
    kill(pid, SIGCONT);
    kill(pid, SIGKILL);
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 1000; ++i) {
      std::ifstream file(stat);
      std::string pid_field, name, state;
      if (!(file >> pid_field >> name >> state) || state == "Z") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Starts the server on its data directory (does nothing when it answers), detached
  // from the test's process group and output.
  bool Start() const {
    const std::string command = "QUENDREL_DB_DIR='" + dir_ + "' QUENDREL_DB_PORT='" +
                                RequiredEnv("QUENDREL_TEST_PORT") + "' setsid '" +
                                SourcePath("scripts/test-db.sh") + "' start >>'" + dir_ +
                                "/restarts.log' 2>&1 </dev/null";
    return RunCommand(command, 120).status == 0;
  }

 private:
  std::string dir_;
};

// Thaws the server and starts it again if it is down, when the test ends.
class ServerBackUp {
 public:
  explicit ServerBackUp(const TestDatabaseServer& server) : server_(server) {}
  ~ServerBackUp() {
    try {
      server_.Signal(SIGCONT);
    } catch (const std::exception&) {
      // No pid file: Start below brings a server up.
    }
    if (!server_.Start()) ADD_FAILURE() << "the test server could not be started again";
  }
  ServerBackUp(const ServerBackUp&) = delete;
  ServerBackUp& operator=(const ServerBackUp&) = delete;

 private:
  const TestDatabaseServer& server_;
};

std::string TempDir(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("quendrel-" + name + "-" + std::to_string(getpid())))
      .string();
}

// Runs clean /ONCE cycles straight to the server until nothing is pending, at most
// `cycles` of them; true when nothing is pending.
bool Settle(AdminConnections& db, const std::string& ini, const std::string& output, int cycles) {
  for (int i = 0; i < cycles; ++i) {
    RunService({"/ONCE", "/CONFIG", ini}, output, 60);
    if (PendingRows(db) == 0) return true;
  }
  return PendingRows(db) == 0;
}

class CrashTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    dir_ = TempDir("crash");
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    ServiceTest::TearDown();
  }

  TestDatabaseServer server_;
  std::string dir_;
};

TEST_F(CrashTest, ServerKilledAtRandomMomentsLosesAndDoublesNothing) {
  constexpr int kKills = 5;
  const char* seed_text = std::getenv("QUENDREL_CRASH_SEED");
  const unsigned long seed = seed_text != nullptr ? std::stoul(seed_text) : 20261212UL;
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  std::uniform_int_distribution<int> delay_ms(100, 1500);

  const ServerBackUp back_up(server_);
  auto admin = std::make_unique<AdminConnections>();
  ScenarioData data(*admin, true);
  const std::set<std::string> orders = data.orders_to_import();
  const std::string ini =
      WriteTestIni(dir_, "TEMPOFORCADEVENDA=200\nTEMPOLIMITE_CONEXAO=5\nTEMPOLIMITE_LEITURA=30\n");
  const std::string output = dir_ + "/service.txt";

  ServiceProcess running({"/RUN", "/CONFIG", ini}, output);
  // Started once the last connection check is in the event log.
  const auto started = [&] {
    return admin->internal.Count(std::string("SELECT COUNT(*) FROM `") + kErpDatabase +
                                 "`.log_monitor WHERE descricao = 'Conectado externo'") > 0;
  };
  for (int i = 0; i < 600 && !started() && !running.exited(); ++i) {
    running.Wait(0.05);
  }
  ASSERT_TRUE(started()) << ReadFile(output);

  // Before each kill every row is flagged to travel again (values unchanged), so that
  // the kill falls into a busy cycle: orders are imported again over their ERP orders,
  // users found again, and so on.
  std::string orders_list;
  for (const std::string& order : orders) orders_list += (orders_list.empty() ? "" : ",") + order;
  const std::string erp = std::string("`") + kErpDatabase + "`.";
  const std::string store = std::string("`") + kStoreDatabase + "`.";
  const std::string again_internal = "UPDATE " + erp + "bairro SET sincronizado = 'N'; UPDATE " +
                                     erp + "produto SET sincronizado = 'N'; UPDATE `" +
                                     kPhotoDatabase + "`.fotos SET sincronizado = 'N'; UPDATE " +
                                     erp + "pedido SET sincronizado = 0 WHERE id_integracao > 0";
  const std::string again_store = "UPDATE " + store + "usuario SET sincronizado = 'N'; UPDATE " +
                                  store + "pedido SET sincronizado = 'N' WHERE codigo IN (" +
                                  orders_list + ")";

  int kills = 0;
  int kills_with_work_left = 0;
  for (int i = 0; i < kKills; ++i) {
    admin->internal.Exec(again_internal);
    admin->store.Exec(again_store);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    if (PendingRows(*admin) > 0) ++kills_with_work_left;
    admin.reset();
    ASSERT_TRUE(server_.Kill()) << "kill " << i + 1;
    ++kills;
    ASSERT_TRUE(server_.Start()) << "restart " << i + 1;
    admin = std::make_unique<AdminConnections>();
    EXPECT_FALSE(running.exited())
        << "the service ended at kill " << i + 1 << ": " << ReadFile(output);
  }

  // The service carries the rest on its own.
  const auto last_kill = Clock::now();
  const auto deadline = Clock::now() + std::chrono::seconds(240);
  while (PendingRows(*admin) > 0 && Clock::now() < deadline && !running.exited()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const long long pending = PendingRows(*admin);
  std::cout << "settled " << std::chrono::duration<double>(Clock::now() - last_kill).count()
            << " s after the last restart\n";
  running.Signal(SIGTERM);
  ASSERT_TRUE(running.Wait(120)) << "the service did not stop";
  EXPECT_EQ(running.status(), service::kExitOk) << ReadFile(output);
  EXPECT_EQ(pending, 0) << "rows still pending";

  InvariantChecker invariants(*admin, orders);
  invariants.CheckAll();
  WriteFigures("crash", "crash: " + std::to_string(kills) + " server kills (seed " +
                            std::to_string(seed) + ", " + std::to_string(kills_with_work_left) +
                            " with work left), " + std::to_string(invariants.checks()) +
                            " invariant checks, " + std::to_string(invariants.violations().size()) +
                            " violations");
  EXPECT_GT(kills_with_work_left, 0) << "no kill fell into a busy cycle";
  for (std::size_t i = 0; i < invariants.violations().size() && i < 60; ++i) {
    ADD_FAILURE() << invariants.violations()[i];
  }
}

TEST_F(CrashTest, FrozenServerEndsTheCycleWithinTheTimeLimits) {
  // Seconds, as configured below.
  constexpr double kConnectLimit = 2;
  constexpr double kReadLimit = 2;
  constexpr double kLimit = std::max(kConnectLimit, kReadLimit);
  struct Case {
    const char* label;
    const char* statement;  // the first statement that begins with this is frozen
    // Waits that can each last one time-out before the run ends, while the server stays
    // frozen: the frozen statement, then every later attempt to reach the ERP (each a
    // connect, since a lost session is dropped) until an error row that cannot be
    // written leaves the cycle, and the stop row at the end.
    int waits;
    // Thaw once the frozen statement has timed out: the stage's error row is written.
    const char* row;
    int lote = 1;  // rows per batch to the store
  } cases[] = {
      // Store users: the read times out; the stage's error row waits for a connect (the
      // photo stage ended with the ERP connection closed); the stop row waits for one.
      {"frozen while reading the store users, until the run ends", "select *\nfrom usuario", 3,
       nullptr},
      // An item: its insert times out; the item stage's error row, the removal of the
      // order, the next order's (or the status stage's) first statement and the order
      // stage's error row each wait for a connect; so does the stop row.
      {"frozen while inserting an ERP item, until the run ends",
       "INSERT INTO `quendrel_erp`.`items_pedido`", 6, nullptr},
      {"frozen while reading the store users, thawed after its time-out", "select *\nfrom usuario",
       1, "RECEBENDO TABELA CLIENTE. Erro: "},
      {"frozen while reading the settings, thawed after its time-out", "select parametros.codigo",
       1, "ENVIANDO TABELA PARAMETROS. Erro: "},
      {"frozen while writing a batch of products, thawed after its time-out",
       "START TRANSACTION;SAVEPOINT quendrel_batch;INSERT INTO `quendrel_loja`.`produtos`", 1,
       "ENVIANDO TABELA PRODUTO ", 3},
  };

  const ServerBackUp back_up(server_);
  AdminConnections admin_connections;
  AdminConnections* admin = &admin_connections;
  ScenarioData data(admin_connections, false);
  FaultProxy proxy(TestServer().port);
  const std::string port = std::to_string(proxy.port());
  const std::string limits = "TEMPOLIMITE_CONEXAO=" + std::to_string(int(kConnectLimit)) +
                             "\nTEMPOLIMITE_LEITURA=" + std::to_string(int(kReadLimit)) + "\n";
  const std::string direct_ini = WriteTestIni(dir_ + "/direct", limits);
  const std::string output = dir_ + "/output.txt";
  const pid_t server_pid = server_.Pid();

  int checks = 0;
  int violations = 0;
  for (const Case& c : cases) {
    const std::string proxied_ini =
        WriteTestIni(dir_ + "/proxied", limits + "LOTE=" + std::to_string(c.lote) +
                                            "\nHOST=127.0.0.1\nPORTA=" + port +
                                            "\nHOST_I=127.0.0.1\nPORTA_I=" + port + "\n");
    data.Reset();
    std::atomic<bool> frozen{false};
    std::atomic<Clock::rep> frozen_at{0};
    proxy.Reset();
    proxy.SetStatementHook([&](std::uint64_t, const std::string& text) {
      if (!frozen && text.rfind(c.statement, 0) == 0) {
        kill(server_pid, SIGSTOP);
        frozen_at = Clock::now().time_since_epoch().count();
        frozen = true;
      }
    });
    const double bound = c.waits * kLimit;
    ServiceProcess run({"/ONCE", "/CONFIG", proxied_ini}, output);
    if (c.row != nullptr) {
      // Thaw half a second after the frozen statement's time-out.
      for (int i = 0; i < 6000 && !frozen && !run.exited(); ++i) run.Wait(0.01);
      std::this_thread::sleep_for(std::chrono::duration<double>(kReadLimit + 0.5));
      kill(server_pid, SIGCONT);
    }
    // The run gets four times its bound (plus start-up) before it counts as hung.
    const bool ended = run.Wait(4 * bound + 10);
    const auto ended_at = Clock::now();
    kill(server_pid, SIGCONT);
    proxy.SetStatementHook(nullptr);
    if (!ended) {
      run.Signal(SIGKILL);
      run.Wait(30);
    }
    const double seconds =
        std::chrono::duration<double>(ended_at - Clock::time_point(Clock::duration(frozen_at)))
            .count();

    ++checks;
    EXPECT_TRUE(frozen) << c.label << ": the statement was never reached";
    ++checks;
    EXPECT_TRUE(ended) << c.label << ": still running after " << 4 * bound + 10 << " s";
    if (!frozen || !ended) {
      ++violations;
      continue;
    }
    const std::string text = ReadFile(output);
    ++checks;
    EXPECT_EQ(run.status(), service::kExitCycleFailed) << c.label << ": " << text;
    // A time-out cannot come early; the bound is generous.
    checks += 2;
    EXPECT_GE(seconds, 0.9 * kReadLimit) << c.label;
    EXPECT_LE(seconds, 4 * bound + (c.row != nullptr ? kReadLimit + 0.5 : 0)) << c.label;
    std::cout << c.label << ": ended " << seconds << " s after the freeze (bound " << bound
              << " s, " << c.waits << " time-out(s) of " << kLimit << " s)\n";

    std::vector<std::string> rows;
    for (const auto& row : admin->internal.Rows(std::string("SELECT descricao FROM `") +
                                                kErpDatabase + "`.log_monitor ORDER BY codigo")) {
      rows.push_back(row[0]);
    }
    if (c.row != nullptr) {
      ++checks;
      EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                              [&](const std::string& row) { return row.rfind(c.row, 0) == 0; }))
          << c.label << ": " << ::testing::PrintToString(rows);
    } else {
      // The ERP is on the frozen server too, so no row can say anything: the exit status
      // and the system log on standard error are the trace.
      ++checks;
      EXPECT_NE(text.find("Lost connection"), std::string::npos) << c.label << ": " << text;
    }

    // Nothing lost or doubled once clean cycles have run.
    ++checks;
    EXPECT_TRUE(Settle(*admin, direct_ini, output, 5)) << c.label;
    InvariantChecker invariants(*admin, data.orders_to_import());
    invariants.CheckAll();
    checks += invariants.checks();
    violations += static_cast<int>(invariants.violations().size());
    for (const std::string& violation : invariants.violations()) {
      ADD_FAILURE() << c.label << ": " << violation;
    }
  }
  WriteFigures("freeze", "freeze: " + std::to_string(std::size(cases)) + " frozen cycles, " +
                             std::to_string(checks) + " checks, " + std::to_string(violations) +
                             " invariant violations");
}

}  // namespace
}  // namespace quendrel::testing
