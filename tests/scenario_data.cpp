#include "tests/scenario_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/service_fixture.h"

namespace quendrel::testing {

namespace {

std::string FileText(const std::string& relative) {
  std::ifstream file(SourcePath(relative));
  if (!file) throw std::runtime_error("cannot read " + relative);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

ScenarioData::ScenarioData(AdminConnections& db, bool volume, const std::string& extra) : db_(db) {
  struct Database {
    const char* name;
    std::vector<std::string> files;
  } databases[] = {
      {kErpDatabase, {"scenario_erp.sql", "faults_erp.sql"}},
      {kPhotoDatabase, {"scenario_fotos.sql", "faults_fotos.sql"}},
      {kStoreDatabase, {"scenario_store.sql", "faults_store.sql"}},
  };
  if (volume) {
    databases[0].files.push_back("faults_volume_erp.sql");
    databases[2].files.push_back("faults_volume_store.sql");
  }
  if (!extra.empty()) {
    databases[0].files.push_back(extra + "_erp.sql");
    databases[1].files.push_back(extra + "_fotos.sql");
    databases[2].files.push_back(extra + "_store.sql");
  }
  // One transaction per server: a single commit, where emptying each table on its own
  // (or TRUNCATE, which recreates it) would cost one flush to disk per table.
  internal_reset_sql_ = store_reset_sql_ = "START TRANSACTION;\n";
  for (const Database& database : databases) {
    std::string& sql =
        database.name == std::string(kStoreDatabase) ? store_reset_sql_ : internal_reset_sql_;
    sql += std::string("USE `") + database.name + "`;\n";
    for (const auto& table :
         db_.Of(database.name)
             .Rows(std::string("SELECT TABLE_NAME FROM information_schema.TABLES "
                               "WHERE TABLE_SCHEMA = '") +
                   database.name + "' ORDER BY TABLE_NAME")) {
      sql += "DELETE FROM `" + table[0] + "`;\n";
    }
    for (const std::string& file : database.files) {
      sql += FileText("tests/data/" + file) + "\n";
    }
  }
  internal_reset_sql_ += "COMMIT;\n";
  store_reset_sql_ += "COMMIT;\n";
  Reset();
  for (const auto& row :
       db_.store.Rows("SELECT codigo FROM " + kStore + "pedido WHERE sincronizado = 'N'")) {
    orders_to_import_.insert(row[0]);
  }
}

void ScenarioData::Reset() {
  db_.internal.Exec(internal_reset_sql_);
  db_.store.Exec(store_reset_sql_);
}

RelaxedLogFlush::RelaxedLogFlush(AdminConnection& db)
    : db_(db), before_(db.Value("SELECT @@GLOBAL.innodb_flush_log_at_trx_commit")) {
  db_.Exec("SET GLOBAL innodb_flush_log_at_trx_commit = 2");
}

RelaxedLogFlush::~RelaxedLogFlush() {
  try {
    db_.Exec("SET GLOBAL innodb_flush_log_at_trx_commit = " + before_);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the log flush setting was not restored: " << e.what();
  }
}

}  // namespace quendrel::testing
