// TLS to the servers: off unless asked for; with the CA that signed the server's
// certificate and verification on the connection is encrypted, and with any other CA it
// is refused. The test server offers TLS with a certificate of its own self-signed CA.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "db/connection.h"
#include "db/query.h"
#include "platform/timer.h"
#include "tests/run_command.h"
#include "tests/scenario.h"
#include "tests/temp_dir.h"

namespace quendrel::testing {
namespace {

// The CA that signed the certificate of a test server (scripts/test-certs.sh).
std::string ServerCa(const ServerAddress& server) { return server.directory + "/tls/ca.pem"; }

// A self-signed CA that signed nothing the server holds.
std::string MakeOtherCa(const TempDir& dir) {
  // Key and certificate are written into the temporary directory and go away with it; -nodes
  // leaves the key unencrypted.
  const std::string ca = dir.str() + "/other-ca.pem";
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
      "'/CN=some other CA' -keyout '" +
      dir.str() + "/other-ca-key.pem' -out '" + ca + "'";
  // A nonzero exit status throws with the full command, so a missing openssl fails the test.
  if (RunCommand(command).status != 0) throw std::runtime_error("openssl failed: " + command);
  return ca;
}

// The session's cipher; empty text on a connection without TLS.
std::string Cipher(db::Connection& connection) {
  // The Ssl_cipher status variable is empty on a session without TLS, so its text tells whether
  // the connection is encrypted.
  db::Query query(connection);
  query.SetSQL("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
  query.Open();
  return query.FieldByName("Value").AsString();
}

class TlsTest : public ServiceTest {
 protected:
  void CycleOverVerifiedTls(const std::string& extra);
};

TEST_F(TlsTest, ConnectsOnlyWithTheServersCaWhenVerifying) {
  const TempDir dir;
  const std::string other = MakeOtherCa(dir);
  const std::string not_a_certificate = dir.Write("garbage.pem", "no certificate here\n").string();
  struct Case {
    const char* label;
    bool tls;
    std::string ca;
    bool verify;
    bool connects;
    bool encrypted;
  };
  // Each server: the ERP's, and the store's (on MySQL when the store has a server of its own).
  for (db::Connection* server : {&service->con, &service->con_externo}) {
    // The store server's CA is the right one only for con_externo; con uses the test server's.
    const bool store = server == &service->con_externo;
    const std::string right = ServerCa(store ? StoreServer() : TestServer());
    // Two cases refuse despite looking harmless: a CA file that is given is checked even without
    // verification, and verifying with no CA uses the system's CAs, which do not hold the test
    // server's self-signed CA.
    const Case cases[] = {
        {"off by default", false, "", false, true, false},
        {"the server's CA, verified", true, right, true, true, true},
        {"encrypted without a CA or verification", true, "", false, true, true},
        {"another CA, verified", true, other, true, false, false},
        // The client checks the chain against a CA file it is given, verification or not.
        {"another CA, not verified", true, other, false, false, false},
        {"a file that holds no certificate, verified", true, not_a_certificate, true, false, false},
        {"a CA file that does not exist, verified", true, dir.str() + "/missing.pem", true, false,
         false},
        {"no CA, verified against the system's CAs", true, "", true, false, false},
    };
    ASSERT_TRUE(std::filesystem::exists(right)) << right;
    for (const Case& c : cases) {
      const std::string label = std::string(store ? "store: " : "ERP: ") + c.label;
      db::Connection connection;
      // Settings are copied from the service's connection, so only the three TLS fields differ
      // from a working setup.
      connection.settings() = server->settings();
      connection.settings().tls = c.tls;
      connection.settings().tls_ca = c.ca;
      connection.settings().tls_verify_server = c.verify;
      // A refused case must throw db::Error and leave the connection closed.
      if (!c.connects) {
        EXPECT_THROW(connection.Connect(), db::Error) << label;
        EXPECT_FALSE(connection.Connected()) << label;
        continue;
      }
      ASSERT_NO_THROW(connection.Connect()) << label;
      EXPECT_EQ(Cipher(connection).empty(), !c.encrypted) << label;
    }
  }
  // Fresh settings must have TLS off, matching the first case.
  EXPECT_FALSE(db::ConnectionSettings{}.tls) << "TLS is off in fresh settings";
}

// TLS, TLS_CA and TLS_VERIFICA set the store server; the _I keys set the internal one used by con
// and con_fotos. "S", "sim" and "1" turn TLS on; with TLS=N a CA given is not used. A refused
// store still logs the two internal connections; a refused internal server logs nothing.
TEST_F(TlsTest, IniKeysTurnTlsOnForEachServer) {
  const TempDir dir;
  const std::string store_ca = ServerCa(StoreServer());
  const std::string internal_ca = ServerCa(TestServer());
  const std::string other = MakeOtherCa(dir);
  struct Case {
    const char* label;
    std::string extra;
    bool started;
    bool internal_encrypted;
    bool store_encrypted;
    std::vector<std::string> rows;
  } cases[] = {
      {"no TLS keys",
       "",
       true,
       false,
       false,
       {"Conectado interno", "Conectado foto", "Conectado externo"}},
      {"both servers verified",
       "TLS=S\nTLS_CA=" + store_ca + "\nTLS_VERIFICA=S\nTLS_I=1\nTLS_CA_I=" + internal_ca +
           "\nTLS_VERIFICA_I=1\n",
       true,
       true,
       true,
       {"Conectado interno", "Conectado foto", "Conectado externo"}},
      {"store only, without verification",
       "TLS=sim\n",
       true,
       false,
       true,
       {"Conectado interno", "Conectado foto", "Conectado externo"}},
      {"store with another CA",
       "TLS=S\nTLS_CA=" + other + "\nTLS_VERIFICA=S\n",
       false,
       false,
       false,
       {"Conectado interno", "Conectado foto"}},
      {"internal server with another CA",
       "TLS_I=S\nTLS_CA_I=" + other + "\nTLS_VERIFICA_I=S\n",
       false,
       false,
       false,
       {}},
      {"TLS=N keeps it off",
       "TLS=N\nTLS_I=0\nTLS_CA=" + other + "\nTLS_VERIFICA=S\n",
       true,
       false,
       false,
       {"Conectado interno", "Conectado foto", "Conectado externo"}},
  };
  for (const Case& c : cases) {
    // SetUp runs again, so each case starts with a fresh service.
    SetUp();
    service->UsaArquivoIni(WriteTestIni(dir.str(), c.extra));
    EXPECT_EQ(service->inicializavariaveis(), c.started) << c.label;
    EXPECT_EQ(LogRows(), c.rows) << c.label;
    if (!c.started) continue;
    EXPECT_EQ(!Cipher(service->con).empty(), c.internal_encrypted) << c.label << ": con";
    EXPECT_EQ(!Cipher(service->con_fotos).empty(), c.internal_encrypted)
        << c.label << ": con_fotos";
    EXPECT_EQ(!Cipher(service->con_externo).empty(), c.store_encrypted)
        << c.label << ": con_externo";
    service->timer().SetEnabled(false);
  }
}

// One whole cycle with both servers over verified TLS; `extra` adds INI lines.
void TlsTest::CycleOverVerifiedTls(const std::string& extra) {
  // Loads the shared scenario into the ERP, photo and store databases before the cycle.
  LoadScenario(erp(), photos(), store());
  const TempDir dir;
  // The extra lines come first, followed by the keys that turn on verified TLS for both servers.
  service->UsaArquivoIni(
      WriteTestIni(dir.str(), extra + "TLS=S\nTLS_CA=" + ServerCa(StoreServer()) +
                                  "\nTLS_VERIFICA=S\nTLS_I=S\nTLS_CA_I=" + ServerCa(TestServer()) +
                                  "\nTLS_VERIFICA_I=S\n"));
  ASSERT_TRUE(service->inicializavariaveis()) << ::testing::PrintToString(LogRows());
  service->timer().SetEnabled(false);
  // With the timer off, the test runs one cycle itself by calling the timer handler directly.
  service->TimerTimer();
  EXPECT_TRUE(service->resultado_ultimo_ciclo().executado) << "cycle ran";
  EXPECT_EQ(service->resultado_ultimo_ciclo().linhas_de_erro, 0)
      << service->resultado_ultimo_ciclo().ultimo_erro;
  // The cycle must take every store order, create ERP orders 500 and 501, and push order 499's
  // status to the store.
  EXPECT_EQ(store().Count("SELECT COUNT(*) FROM pedido WHERE sincronizado = 'N'"), 0)
      << "store orders left";
  EXPECT_EQ(erp().Count("SELECT COUNT(*) FROM pedido WHERE id_integracao IN (500, 501)"), 2)
      << "ERP orders";
  EXPECT_EQ(store().Value("SELECT status FROM pedido WHERE codigo = 499"), "ENTREGUE")
      << "status pushed";
}

TEST_F(TlsTest, WholeCycleOverVerifiedTls) { CycleOverVerifiedTls(""); }

// The same cycle with LOTE=50 added to the INI file.
TEST_F(TlsTest, WholeBatchedCycleOverVerifiedTls) { CycleOverVerifiedTls("LOTE=50\n"); }

}  // namespace
}  // namespace quendrel::testing
