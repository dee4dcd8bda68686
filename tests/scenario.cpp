#include "tests/scenario.h"

#include <filesystem>
#include <fstream>

namespace quendrel::testing {

void LoadScenario(AdminConnection& erp, AdminConnection& photos, AdminConnection& store) {
  erp.ExecFile(SourcePath("tests/data/scenario_erp.sql"));
  photos.ExecFile(SourcePath("tests/data/scenario_fotos.sql"));
  store.ExecFile(SourcePath("tests/data/scenario_store.sql"));
}

std::string WriteTestIni(const std::string& directory, const std::string& extra) {
  std::filesystem::create_directories(directory);
  const ServerAddress& server = TestServer();
  const ServerAddress& store = StoreServer();
  const std::string path = directory + "/MONITOR.INI";
  std::ofstream ini(path, std::ios::trunc);
  ini << "[VELMORA]\n"
      << extra << "HOST=" << store.host << "\nPORTA=" << store.port << "\nBANCO=" << kStoreDatabase
      << "\nUSUARIO=" << store.user << "\nSENHA=" << store.password << "\nHOST_I=" << server.host
      << "\nPORTA_I=" << server.port << "\nBANCO_I=" << kErpDatabase
      << "\nUSUARIO_I=" << server.user << "\nSENHA_I=" << server.password
      << "\nEMPRESA=1\nUSUARIO_IMPORTACAO=7\nSETOR=2\nTIPOMOVIMENTO=3\nHISTORICO=4\n"
         "TABELACUSTO=0\nTABELA=1\nHORAINICIAL=18:00:00\nHORAFINAL=23:30\n"
         // Row by row unless `extra` says otherwise (its key comes first, and wins): the
         // statements most tests state are row by row's; batches have tests of their own.
         "LOTE=1\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  return path;
}

}  // namespace quendrel::testing
