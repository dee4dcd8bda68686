/*
 * Builds the service-test fixture. SetUp recreates the ERP, store and photo databases from the
 * sorted schema files, opens an admin connection to each, creates the service on the fixture's
 * loop, and then points it at the servers. The databases must exist before the admin connections
 * open, and the service must exist before it is pointed. PointAtTestServer writes the connection
 * keys through Configure, which edits a copy of the configuration and hands it back, and then
 * points the three service connections at their databases.
 */
#include "tests/service_fixture.h"

#include <filesystem>

namespace quendrel::testing {
namespace {

// Loads every schema file of tests/sql whose name starts with `prefix`, in name order.
std::vector<std::string> SchemaFiles(const std::string& prefix) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(SourcePath("tests/sql"))) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 is a starts-with test, and only files ending in .sql count.
    if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".sql") files.push_back(name);
  }
  // Sorted because directory iteration order is unspecified.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void PointAt(db::Connection& connection, const std::string& database) {
  const ServerAddress& server = ServerOf(database);
  auto& settings = connection.settings();
  settings.host = server.host;
  settings.port = server.port;
  settings.user = server.user;
  settings.password = server.password;
  settings.database = database;
}

void ServiceTest::SetUp() {
  RecreateDatabase(kErpDatabase, SchemaFiles("erp_"));
  RecreateDatabase(kStoreDatabase, SchemaFiles("store_"));
  RecreateDatabase(kPhotoDatabase, SchemaFiles("fotos"));
  erp_ = std::make_unique<AdminConnection>(kErpDatabase);
  store_ = std::make_unique<AdminConnection>(kStoreDatabase);
  photos_ = std::make_unique<AdminConnection>(kPhotoDatabase);
  service = std::make_unique<TcadQuendrel>(loop);
  PointAtTestServer();
}

// Only the service is destroyed; the databases stay until the next SetUp recreates them.
void ServiceTest::TearDown() { service.reset(); }

void ServiceTest::PointAtTestServer() {
  const ServerAddress& server = TestServer();
  const ServerAddress& store = StoreServer();
  // The internal keys come from TestServer and the store keys from StoreServer, which may be a
  // different server.
  Configure([&](sync::Configuracao& c) {
    c.hostint = server.host;
    c.host = store.host;
    c.portaint = std::to_string(server.port);
    c.porta = std::to_string(store.port);
    c.usuarioint = server.user;
    c.usuario = store.user;
    c.senhaint = server.password;
    c.senha = store.password;
    c.bancoint = kErpDatabase;
    c.banco = kStoreDatabase;
    // Row by row, the statements the stage tests state; batches have tests of their own.
    c.lote = 1;
  });
  PointAt(service->con, kErpDatabase);
  PointAt(service->con_fotos, kPhotoDatabase);
  PointAt(service->con_externo, kStoreDatabase);
}

void ServiceTest::Configure(const std::function<void(sync::Configuracao&)>& change) {
  sync::Configuracao configuracao = service->configuracao();
  change(configuracao);
  service->Configura(configuracao);
}

std::vector<std::string> ServiceTest::LogRows() {
  std::vector<std::string> texts;
  for (const auto& row : erp().Rows("SELECT descricao FROM log_monitor ORDER BY codigo")) {
    texts.push_back(row.front());
  }
  return texts;
}

}  // namespace quendrel::testing
