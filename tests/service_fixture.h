// A service object pointed at three fresh test databases on the throwaway server:
// the ERP ("quendrel_erp"), its photo database ("fotos") and the store
// ("quendrel_loja"), each loaded from the schema files in tests/sql.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_loop.h"
#include "sync/Dados.h"
#include "tests/test_server.h"

namespace quendrel::testing {

// Points the connection at `database` of the test server.
void PointAt(db::Connection& connection, const std::string& database);

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Admin connections for arranging data and checking results.
  AdminConnection& erp() { return *erp_; }
  AdminConnection& store() { return *store_; }
  AdminConnection& photos() { return *photos_; }

  // The texts of log_monitor, oldest first.
  std::vector<std::string> LogRows();

  // Points the service's configuration and its three connections at the test databases,
  // as start-up would.
  void PointAtTestServer();
  // Changes the service's configuration as a different MONITOR.INI would.
  void Configure(const std::function<void(sync::Configuracao&)>& change);

  platform::MainLoop loop;
  std::unique_ptr<TcadQuendrel> service;

 private:
  std::unique_ptr<AdminConnection> erp_, store_, photos_;
};

}  // namespace quendrel::testing
