// Stage 4: pending photos copied whole, by column name, into the store's photo table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every byte value, as hexadecimal text.
std::string AllBytesHex() {
  // "%02X" writes two uppercase digits and a terminating NUL, so three chars fit exactly; the
  // result is 512 characters, bytes 00 to FF in order.
  std::string hex;
  char digits[3];
  for (int byte = 0; byte < 256; ++byte) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    hex += digits;
  }
  return hex;
}

class FotosTest : public ServiceTest {
 protected:
  // Photos 1 and 2 start pending ('N') and photo 3 starts sent ('S'). Photo 1's blob repeats the
  // 256 bytes 300 times.
  void SetUp() override {
    ServiceTest::SetUp();
    // Photo 1 holds a large blob with every byte value, photo 2 NULLs, photo 3 was sent.
    photos().Exec(
        "INSERT INTO fotos (codigo, produto, descricao, principal, foto, caminho, data_cadastro,"
        " sincronizado) VALUES"
        " (1, 1234, 'Frente d''água', 'S', UNHEX(REPEAT('" +
        AllBytesHex() +
        "', 300)),"
        " 'C:\\\\fotos\\\\1.jpg', '2026-03-04 05:06:07', 'N'),"
        " (2, 1234, NULL, 'N', NULL, NULL, NULL, 'N'),"
        " (3, 99, 'Enviada', 'N', X'01', NULL, NULL, 'S')");
  }
  // Each photo row's codigo and sincronizado in codigo order, so a test can see which photos were
  // marked sent.
  Rows PhotoFlags() {
    return photos().Rows("SELECT codigo, sincronizado FROM fotos ORDER BY codigo");
  }
};

// HEX(foto) lets the blob be compared as text, and the store side holds only the rows that were
// copied.
constexpr const char* kShared =
    "SELECT codigo, produto, descricao, principal, HEX(foto) FROM fotos";

TEST_F(FotosTest, CopiesSharedColumnsByNameInAnyCase) {
  // Renaming the column to upper case shows that columns are matched by name whatever their case.
  photos().Exec("ALTER TABLE fotos CHANGE descricao DESCRICAO VARCHAR(100)");

  ASSERT_EQ(service->EnviaFotos(), sync::Outcome::kDone);

  EXPECT_EQ(store().Rows(std::string(kShared) + " ORDER BY codigo"),
            photos().Rows(std::string(kShared) + " WHERE codigo IN (1, 2) ORDER BY codigo"));
  // 256 bytes times 300 repeats gives 76800 bytes, so the whole blob arrived uncut.
  EXPECT_EQ(store().Value("SELECT LENGTH(foto) FROM fotos WHERE codigo = 1"), "76800");
  EXPECT_EQ(PhotoFlags(), (Rows{{"1", "S"}, {"2", "S"}, {"3", "S"}}));
  EXPECT_TRUE(LogRows().empty());
}

// Store row 2 already exists. After the run its store-only url stays, its shared columns take
// photo 2's NULLs, and both rows carry 'N' in the store.
TEST_F(FotosTest, ExistingStoreRowKeepsStoreOnlyColumnsAndReceivesFlagN) {
  store().Exec(
      "INSERT INTO fotos (codigo, produto, descricao, foto, url, sincronizado) VALUES"
      " (2, 1, 'Antiga', X'00', 'http://loja/2.jpg', 'S')");

  ASSERT_EQ(service->EnviaFotos(), sync::Outcome::kDone);

  EXPECT_EQ(
      store().Rows("SELECT codigo, produto, descricao, HEX(foto), url, sincronizado FROM fotos"
                   " ORDER BY codigo"),
      (Rows{{"1", "1234", "Frente d'água",
             photos().Value("SELECT HEX(foto) FROM fotos WHERE"
                            " codigo = 1"),
             "<NULL>", "N"},
            {"2", "1234", "<NULL>", "<NULL>", "http://loja/2.jpg", "N"}}));
}

TEST_F(FotosTest, RefusedStoreWriteLeavesThePhotoPending) {
  photos().Exec("INSERT INTO fotos (codigo, produto, sincronizado) VALUES (4, 1234, 'N')");
  // The check makes the store refuse photo 2. Afterwards only photo 1 is in the store, photos 2
  // and 4 stay 'N', and one error row is logged.
  store().Exec("ALTER TABLE fotos ADD CONSTRAINT recusa CHECK (codigo <> 2)");
  service->con.Connect();
  service->con_externo.Connect();

  EXPECT_EQ(service->EnviaFotos(), sync::Outcome::kFailed);

  const auto log = LogRows();
  ASSERT_EQ(log.size(), 1u);
  const std::string prefix = "ENVIANDO fotos erro: ";
  EXPECT_TRUE(log[0].starts_with(prefix) && log[0].size() > prefix.size()) << log[0];
  EXPECT_EQ(PhotoFlags(), (Rows{{"1", "S"}, {"2", "N"}, {"3", "S"}, {"4", "N"}}));
  EXPECT_EQ(store().Rows("SELECT codigo FROM fotos"), (Rows{{"1"}}));
  EXPECT_TRUE(service->con.Connected());
  EXPECT_TRUE(service->con_externo.Connected());
}

TEST_F(FotosTest, UnreachablePhotoDatabaseLogsAndLetsTheCycleGoOn) {
  // Port 1 makes the photo database unreachable, so the run fails, logs one row and copies
  // nothing.
  service->con_fotos.settings().port = 1;
  service->con.Connect();
  service->con_externo.Connect();

  EXPECT_EQ(service->EnviaFotos(), sync::Outcome::kFailed);

  const auto log = LogRows();
  ASSERT_EQ(log.size(), 1u);
  const std::string prefix = "ENVIANDO fotos erro: ";
  EXPECT_TRUE(log[0].starts_with(prefix) && log[0].size() > prefix.size()) << log[0];
  EXPECT_TRUE(service->con.Connected());
  EXPECT_TRUE(service->con_externo.Connected());
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM fotos"), 0);
}

// In each case the store's photos are emptied first. The "nothing pending" case marks every photo
// sent, so nothing is copied. A kDone run leaves con and con_externo disconnected and con_fotos
// connected.
TEST_F(FotosTest, NormalRunDisconnectsStoreAndErp) {
  struct Case {
    std::string label;
    std::string photos;
    long long sent;
  };
  const Case cases[] = {
      {"photos pending", "", 2},
      {"nothing pending", "UPDATE fotos SET sincronizado = 'S'", 0},
  };
  for (const Case& c : cases) {
    store().Exec("DELETE FROM fotos");
    if (!c.photos.empty()) photos().Exec(c.photos);
    service->con.Connect();
    service->con_externo.Connect();

    EXPECT_EQ(service->EnviaFotos(), sync::Outcome::kDone) << c.label;

    EXPECT_EQ(store().Count("SELECT COUNT(*) FROM fotos"), c.sent) << c.label;
    EXPECT_FALSE(service->con.Connected()) << c.label;
    EXPECT_FALSE(service->con_externo.Connected()) << c.label;
    EXPECT_TRUE(service->con_fotos.Connected()) << c.label;
    EXPECT_TRUE(LogRows().empty()) << c.label;
  }
}

}  // namespace
}  // namespace quendrel::testing
