// What the service needs of its database users, and what /CHECK proves of them: the README
// checklist's grants run a cycle, and /CHECK names each missing privilege, table and column
// with what mends it, without writing anything.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "service/host.h"
#include "sync/table_uses.h"
#include "tests/run_command.h"
#include "tests/scenario.h"
#include "tests/temp_dir.h"

namespace quendrel::testing {
namespace {

// One account name serves both servers; AccountOn pins it to each server's host, so the test
// server and the store server each hold their own account of that name.
constexpr const char* kUser = "quendrel_checklist";
constexpr const char* kPassword = "Checklist-pw-9Qz";
// /CHECK prints this line once for each database that holds all it needs, and the tests count it,
// so its wording must match the service's output exactly.
constexpr const char* kInPlace = "every table, column and privilege the stages use is in place";

// Builds the quoted 'user'@'host' form that CREATE USER, GRANT and DROP USER take, with the host
// taken from the server address.
std::string AccountOn(const ServerAddress& server) {
  return std::string("'") + kUser + "'@'" + server.host + "'";
}

// Maps each side a stage reads or writes to the test database standing for it; the empty string
// after the switch is reached only for a value outside the enumeration.
std::string DatabaseOf(sync::Side side) {
  switch (side) {
    case sync::Side::kErp:
      return kErpDatabase;
    case sync::Side::kPhotos:
      return kPhotoDatabase;
    case sync::Side::kStore:
      return kStoreDatabase;
  }
  return "";
}

// Each search restarts one character past the last hit, so matches may overlap: "aaa" holds "aa"
// twice.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// One GRANT statement of the README's checklist.
struct ChecklistGrant {
  std::string database;                 // the test database it stands for
  std::vector<std::string> privileges;  // in its order
};

// Reads README.md line by line and keeps only the lines that grant on the erp, fotos or loja
// database to the quendrel account; any other line is skipped silently, so a reworded checklist
// yields fewer grants, which the tests' size assertions catch.
std::vector<ChecklistGrant> ChecklistGrants() {
  std::ifstream readme(SourcePath("README.md"));
  const std::regex grant_line(R"(\s*GRANT (.*) ON `(erp|fotos|loja)`\.\* TO 'quendrel'@'[^']*';)");
  const std::map<std::string, std::string> databases = {
      {"erp", kErpDatabase}, {"fotos", kPhotoDatabase}, {"loja", kStoreDatabase}};
  std::vector<ChecklistGrant> grants;
  for (std::string line; std::getline(readme, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, grant_line)) continue;
    // Group 2 can only be one of the three map keys, so at() finds its test database; group 1 is
    // the privilege list.
    ChecklistGrant grant{databases.at(match[2]), {}};
    std::istringstream list(match[1].str());
    // Splits the list at commas, and std::ws drops the space after each comma: "SELECT, INSERT"
    // yields SELECT and INSERT.
    for (std::string privilege; std::getline(list >> std::ws, privilege, ',');) {
      grant.privileges.push_back(privilege);
    }
    grants.push_back(grant);
  }
  return grants;
}

// The service signs in to every database as one test user, created afresh without privileges.
class PrivilegesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Both USUARIO/SENHA and USUARIO_I/SENHA_I carry the test account, so every sign-in the
    // service makes from this ini uses it.
    ini_ = WriteTestIni(temp_.str(), std::string("USUARIO=") + kUser + "\nSENHA=" + kPassword +
                                         "\nUSUARIO_I=" + kUser + "\nSENHA_I=" + kPassword + "\n");
    // The account starts with no privileges, so each test holds exactly the grants it gives.
    RecreateUser();
  }
  void TearDown() override {
    for (const ServerAddress* server : {&TestServer(), &StoreServer()}) {
      // Dropped on both servers so no account or grant outlives the test.
      AdminConnection(*server, "").Exec("DROP USER IF EXISTS " + AccountOn(*server));
    }
    ServiceTest::TearDown();
  }

  void RecreateUser() {
    for (const ServerAddress* server : {&TestServer(), &StoreServer()}) {
      AdminConnection admin(*server, "");
      // Dropping first wipes the grants of an earlier pass; CheckNamesEachMissingPrivilege relies
      // on this between its cases.
      admin.Exec("DROP USER IF EXISTS " + AccountOn(*server));
      admin.Exec("CREATE USER " + AccountOn(*server) + " IDENTIFIED BY '" + kPassword + "'");
    }
  }

  // `table` empty: the whole database.
  void Grant(const std::string& privileges, const std::string& database,
             const std::string& table = "") {
    // Runs on the server holding the database: with no table the grant covers `db`.*, and with
    // table "produtos" it covers `db`.`produtos`.
    const ServerAddress& server = ServerOf(database);
    AdminConnection(server, "")
        .Exec("GRANT " + privileges + " ON `" + database + "`." +
              (table.empty() ? std::string("*") : "`" + table + "`") + " TO " + AccountOn(server));
  }

  void GrantAll(const std::vector<ChecklistGrant>& grants) {
    for (const ChecklistGrant& grant : grants) {
      std::string list;
      for (const std::string& privilege : grant.privileges) {
        // Joins one checklist line's privileges with ", ", so each README line becomes a single
        // database-wide GRANT, as the README gives it.
        list += (list.empty() ? "" : ", ") + privilege;
      }
      Grant(list, grant.database);
    }
  }

  CommandOutput Run(const std::string& command) {
    return RunQuendrelAs("", {command, "/CONFIG", ini_});
  }

  // Reads the configuration back from the same ini the service uses, so TableUses lists the tables
  // the service itself checks.
  sync::Configuracao ConfigurationInTheFile() {
    TcadQuendrel reader(loop);
    reader.UsaArquivoIni(ini_);
    reader.LeConfiguracao();
    return reader.configuracao();
  }

  // Every table the stages use, as its checksum: what a run that writes nothing leaves alone.
  std::map<std::string, std::string> Checksums() {
    std::map<std::string, std::string> sums;
    // Keys are `db`.`table`, so a table listed by more than one use is summed only once.
    for (const sync::TableUse& use : sync::TableUses(ConfigurationInTheFile())) {
      const std::string database = DatabaseOf(use.side);
      for (const std::string& table : use.tables) {
        const std::string name = "`" + database + "`.`" + table + "`";
        // Read through an admin connection, so the sums do not depend on the grants under test;
        // CHECKSUM TABLE returns the table name and then its sum, hence column 1.
        sums[name] = AdminConnection(ServerOf(database), "").Rows("CHECKSUM TABLE " + name)[0][1];
      }
    }
    return sums;
  }

  TempDir temp_;
  std::string ini_;
};

// The checklist's grants pass /CHECK, and a whole cycle runs with exactly them.
TEST_F(PrivilegesTest, TheChecklistsGrantsAreEnough) {
  const std::vector<ChecklistGrant> grants = ChecklistGrants();
  // Fails early if the README pattern stops matching, instead of granting too little and blaming
  // the service.
  ASSERT_EQ(grants.size(), 3u) << "the README's checklist gives three GRANT statements";
  GrantAll(grants);
  LoadScenario(erp(), photos(), store());

  // Taken after the scenario is loaded, so only writes made by /CHECK itself could change a sum.
  const auto before = Checksums();
  const CommandOutput check = Run("/CHECK");
  EXPECT_EQ(check.status, service::kExitOk) << check.output;
  // Three databases, so three such lines when everything is in place.
  EXPECT_EQ(Occurrences(check.output, kInPlace), 3u) << "one line a database: " << check.output;
  EXPECT_EQ(check.output.find("no parametros row"), std::string::npos) << check.output;
  EXPECT_EQ(Checksums(), before) << "/CHECK wrote to a table";

  const CommandOutput run = Run("/ONCE");
  EXPECT_EQ(run.status, service::kExitOk) << run.output;
  EXPECT_NE(run.output.find(", 0 of them error rows\n"), std::string::npos) << run.output;
  // A single pedido row with id_integracao 500 is what the full cycle leaves after this scenario.
  EXPECT_EQ(erp().Count("select count(*) from pedido where id_integracao = 500"), 1) << run.output;
}

// With any one privilege of the checklist missing, /CHECK fails and names the privilege,
// with the GRANT that mends it.
TEST_F(PrivilegesTest, CheckNamesEachMissingPrivilege) {
  const std::vector<ChecklistGrant> grants = ChecklistGrants();
  ASSERT_EQ(grants.size(), 3u);
  // One /CHECK run for each privilege of each line, with only that privilege withheld.
  for (std::size_t line = 0; line < grants.size(); ++line) {
    for (const std::string& missing : grants[line].privileges) {
      const std::string label = missing + " on " + grants[line].database;
      std::vector<ChecklistGrant> fewer = grants;
      // Removes the privilege from a copy, leaving `grants` whole for the next case.
      std::erase(fewer[line].privileges, missing);
      // Without recreating the account, the previous case's grants would still be in place and
      // mask the missing privilege.
      RecreateUser();
      GrantAll(fewer);
      const CommandOutput check = Run("/CHECK");
      EXPECT_EQ(check.status, 1) << label << ": " << check.output;
      EXPECT_NE(check.output.find(missing + " on "), std::string::npos)
          << label << ": " << check.output;
      // The mend is a table-level GRANT, so the database name is followed by a backquoted table
      // name.
      EXPECT_NE(check.output.find("to mend it: GRANT " + missing + " ON `" + grants[line].database +
                                  "`.`"),
                std::string::npos)
          << label << ": " << check.output;
      EXPECT_NE(check.output.find(std::string("TO '") + kUser + "'@'"), std::string::npos)
          << label << ": the GRANT names our account: " << check.output;
      // Only the line that lost a privilege fails, leaving two of the three databases in place.
      EXPECT_EQ(Occurrences(check.output, kInPlace), 2u)
          << label << ": the other databases hold all they need: " << check.output;
    }
  }
}

// A store table or column the stages use that is missing is named, with what mends it.
TEST_F(PrivilegesTest, CheckNamesAMissingTableOrColumn) {
  // The full checklist is granted, so only the schema change can make /CHECK fail.
  GrantAll(ChecklistGrants());
  const std::string produtos = std::string("`") + kStoreDatabase + "`.`produtos`";
  // Renaming leaves the column missing under the name the stages use, while the table still
  // exists.
  store().Exec("ALTER TABLE " + produtos + " RENAME COLUMN nomemarca TO nome_da_marca");
  CommandOutput check = Run("/CHECK");
  EXPECT_EQ(check.status, 1) << check.output;
  EXPECT_NE(check.output.find("nomemarca"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("ALTER TABLE " + produtos + " ADD COLUMN"), std::string::npos)
      << check.output;
  // Restored so the second half tests only the missing table.
  store().Exec("ALTER TABLE " + produtos + " RENAME COLUMN nome_da_marca TO nomemarca");

  store().Exec(std::string("RENAME TABLE `") + kStoreDatabase + "`.taxa_entrega TO `" +
               kStoreDatabase + "`.taxas");
  check = Run("/CHECK");
  EXPECT_EQ(check.status, 1) << check.output;
  // A missing table shows up as the check on it failing, and the mend is to create the table.
  EXPECT_NE(check.output.find("on taxa_entrega FAILS"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find(std::string("create the table in `") + kStoreDatabase + "`"),
            std::string::npos)
      << check.output;
}

// The uses /CHECK proves are every privilege a cycle needs: granted table by table exactly
// those, a whole cycle runs.
TEST_F(PrivilegesTest, TheTableUsesAreEveryGrantACycleNeeds) {
  // Grants each use's privilege table by table and never database-wide, so the cycle gets nothing
  // beyond what /CHECK proves.
  for (const sync::TableUse& use : sync::TableUses(ConfigurationInTheFile())) {
    for (const std::string& table : use.tables) {
      Grant(std::string(sync::NameOf(use.privilege)), DatabaseOf(use.side), table);
    }
  }
  LoadScenario(erp(), photos(), store());
  const CommandOutput check = Run("/CHECK");
  EXPECT_EQ(check.status, service::kExitOk) << check.output;
  const CommandOutput run = Run("/ONCE");
  EXPECT_EQ(run.status, service::kExitOk) << run.output;
  EXPECT_NE(run.output.find(", 0 of them error rows\n"), std::string::npos) << run.output;
  EXPECT_EQ(erp().Count("select count(*) from pedido where id_integracao = 500"), 1) << run.output;
}

}  // namespace
}  // namespace quendrel::testing
