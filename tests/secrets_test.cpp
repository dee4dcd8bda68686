// Secrets: the database passwords of MONITOR.INI never show in an event log row, the
// system log, the /CHECK or /STATUS output or an error message, and a MONITOR.INI that
// every user can read is reported in the system log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "service/host.h"
#include "tests/run_command.h"
#include "tests/scenario.h"
#include "tests/temp_dir.h"

namespace quendrel::testing {
namespace {

// Distinctive, so that any leak of it is found by a plain search.
constexpr const char* kPassword = "Pw-quendrel-7Zx9-SEGREDO";
// The store password of the refused-login cases; it is searched for as well, so even a password
// the server turned away must never be echoed anywhere.
constexpr const char* kWrongPassword = "Pw-wrong-4Kq2-ERRADA";
// The account SetUp creates. Its name is meant to appear in refusal messages, which is how the
// cases tell a refused login from other failures.
constexpr const char* kUser = "quendrel_segredo";

// Runs the executable with stdout and stderr captured. With a terminal switch the program
// echoes every system log entry on stderr, so the output holds the system log too.
CommandOutput RunQuendrel(const std::vector<std::string>& arguments) {
  std::string command = std::string(QUENDREL_BINARY_DIR) + "/quendrel";
  // Each argument is wrapped in single quotes, so the shell hands a path or value containing
  // blanks to the program as one word.
  for (const auto& argument : arguments) command += " '" + argument + "'";
  return RunCommand(command);
}

bool Holds(const std::string& text, const std::string& part) {
  // A substring test. An empty part is always found, so a case with an empty expected_output
  // passes that check whatever the output holds.
  return text.find(part) != std::string::npos;
}

// The using-declarations make the fixture's connections public, so the lambdas in the case table,
// which receive a SecretsTest&, can reach them.
class SecretsTest : public ServiceTest {
 public:
  using ServiceTest::erp;
  using ServiceTest::store;

 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    AdminConnection admin;
    const std::string account = std::string("'") + kUser + "'@'" + TestServer().host + "'";
    // Dropped first so that an account left over from an interrupted run does not make CREATE USER
    // fail.
    admin.Exec("DROP USER IF EXISTS " + account);
    admin.Exec("CREATE USER " + account + " IDENTIFIED BY '" + kPassword + "'");
    for (const char* database : {kErpDatabase, kStoreDatabase, kPhotoDatabase}) {
      // The account gets every right on all three databases, so the refusals in the cases come
      // from the password rather than from a missing grant.
      admin.Exec(std::string("GRANT ALL ON `") + database + "`.* TO " + account);
    }
  }
  void TearDown() override {
    AdminConnection admin;
    admin.Exec(std::string("DROP USER IF EXISTS '") + kUser + "'@'" + TestServer().host + "'");
    ServiceTest::TearDown();
  }

  // A MONITOR.INI for the password-protected account on both servers; `store_password`
  // for the store server.
  std::string Ini(const TempDir& dir, const std::string& store_password,
                  const std::string& extra = "") {
    // Only the store key SENHA varies; SENHA_I always carries the right password, so a refused
    // case fails at the store while the internal database, which holds log_monitor, stays
    // reachable.
    return WriteTestIni(dir.str(), std::string("USUARIO=") + kUser + "\nSENHA=" + store_password +
                                       "\nUSUARIO_I=" + kUser + "\nSENHA_I=" + kPassword + "\n" +
                                       extra);
  }

  // Every event log row that holds either password.
  std::vector<std::string> RowsWithAPassword() {
    std::vector<std::string> rows;
    for (const std::string& row : LogRows()) {
      if (Holds(row, kPassword) || Holds(row, kWrongPassword)) rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(SecretsTest, NoPasswordInTheOutputTheSystemLogOrTheEventLog) {
  // The scenario is loaded once. The cases run one after another on the same databases, and tables
  // dropped by a case's breaks stay dropped for every later case.
  LoadScenario(erp(), photos(), store());
  const TempDir dir;
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string store_password;
    std::string extra;
    std::function<void(SecretsTest&)> breaks;
    int status;
    std::string expected_output;  // a part of the output that shows the case ran
  };
  // The first case expects the mask ******** in the output, showing that the password line is
  // printed but hidden; the last two cases expect no particular text.
  const Case cases[] = {
      {"check, all reachable", {"/CHECK"}, kPassword, "", [](SecretsTest&) {}, 0, "********"},
      {"check, store password refused",
       {"/CHECK"},
       kWrongPassword,
       "",
       [](SecretsTest&) {},
       1,
       "Access denied for user 'quendrel_segredo'"},
      {"status", {"/STATUS"}, kPassword, "", [](SecretsTest&) {}, 0, "orders"},
      {"one cycle, start-up refused by the store",
       {"/ONCE"},
       kWrongPassword,
       "",
       [](SecretsTest&) {},
       service::kExitStartFailed,
       "Access denied for user 'quendrel_segredo'"},
      {"one cycle with failing stages",
       {"/ONCE"},
       kPassword,
       "",
       [](SecretsTest& t) {
         t.store().Exec("DROP TABLE parametros");
         t.erp().Exec("DROP TABLE items_pedido");
       },
       service::kExitCycleFailed,
       ""},
      {"one cycle ending at the fee stage",
       {"/ONCE"},
       kPassword,
       "TEMPOLIMITE_CONEXAO=2\n",
       [](SecretsTest& t) { t.store().Exec("DROP TABLE taxa_entrega"); },
       service::kExitCycleFailed,
       ""},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the password search and the final check see only the rows of the
    // case that just ran.
    erp().Exec("DELETE FROM log_monitor");
    c.breaks(*this);
    const std::string ini = Ini(dir, c.store_password, c.extra);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"/CONFIG", ini});
    const CommandOutput run = RunQuendrel(arguments);
    EXPECT_EQ(run.status, c.status) << c.label << ": " << run.output;
    EXPECT_TRUE(Holds(run.output, c.expected_output)) << c.label << ": " << run.output;
    EXPECT_FALSE(Holds(run.output, kPassword)) << c.label << ": " << run.output;
    EXPECT_FALSE(Holds(run.output, kWrongPassword)) << c.label << ": " << run.output;
    // Comparing with an empty vector, rather than testing emptiness, makes a failure print the
    // offending rows.
    EXPECT_EQ(RowsWithAPassword(), std::vector<std::string>{}) << c.label;
  }
  // The failing cycles did write error rows, and those rows name no password.
  EXPECT_FALSE(LogRows().empty()) << "event log rows of the last case";
}

TEST_F(SecretsTest, RefusedLoginMessageNamesTheUserButNotThePassword) {
  // A bare connection with no service, so the message checked is the one the connection layer
  // builds from the server's refusal.
  db::Connection connection;
  auto& settings = connection.settings();
  settings.host = TestServer().host;
  settings.port = TestServer().port;
  settings.user = kUser;
  settings.password = kWrongPassword;
  settings.database = kErpDatabase;
  try {
    connection.Connect();
    ADD_FAILURE() << "a wrong password connected";
  } catch (const db::Error& e) {
    const std::string message = e.what();
    EXPECT_TRUE(Holds(message, "Access denied for user 'quendrel_segredo'")) << message;
    // This wording says that a password was sent without saying which one, so the message can be
    // kept whole and still hold no secret.
    EXPECT_TRUE(Holds(message, "(using password: YES)")) << message;
    EXPECT_FALSE(Holds(message, kWrongPassword)) << message;
    EXPECT_FALSE(Holds(message, kPassword)) << message;
  }
}

TEST_F(SecretsTest, ConfigurationReadableByEveryUserIsReportedInTheSystemLog) {
  namespace fs = std::filesystem;
  const TempDir dir;
  const char* const warning = "can be read by every user of this machine";
  struct Case {
    const char* label;
    fs::perms mode;
    bool warned;
  } cases[] = {
      {"0640", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, false},
      {"0600", fs::perms::owner_read | fs::perms::owner_write, false},
      {"0644",
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
           fs::perms::others_read,
       true},
      {"0604", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read, true},
  };
  for (const Case& c : cases) {
    const std::string ini = Ini(dir, kPassword);
    // replace sets exactly the case's mode instead of adding bits to those the file already has.
    fs::permissions(ini, c.mode, fs::perm_options::replace);
    const CommandOutput run = RunQuendrel({"/CHECK", "/CONFIG", ini});
    // Every case exits with status 0: the warning is reported but does not fail /CHECK.
    EXPECT_EQ(run.status, 0) << c.label << ": " << run.output;
    EXPECT_EQ(Holds(run.output, warning), c.warned) << c.label << ": " << run.output;
    if (c.warned) {
      EXPECT_TRUE(Holds(run.output, ini + " " + warning)) << c.label << ": names the file";
      EXPECT_TRUE(Holds(run.output, "chmod 0640")) << c.label << ": says what to do";
    }
    EXPECT_FALSE(Holds(run.output, kPassword)) << c.label;
  }
}

}  // namespace
}  // namespace quendrel::testing
