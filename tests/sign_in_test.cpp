// What /CHECK says of each server: its product and version, how our user signs in, and
// whether the session is encrypted, checked against what the server says of itself.
#include "db/sign_in.h"

#include <gtest/gtest.h>

#include <sstream>

#include "service/diagnostics.h"
#include "tests/scenario.h"
#include "tests/temp_dir.h"

namespace quendrel::testing {
namespace {

// Each case gives SHOW CREATE USER text and the plugin SignInPluginOf must find in it. The name
// after IDENTIFIED WITH or VIA is expected with its single quotes, backticks or lack of quotes
// removed. IDENTIFIED BY PASSWORD, or no IDENTIFIED clause at all, means mysql_native_password.
// Lower-case keywords still count. Only the first of several VIA plugins is taken, so "pam ... OR
// unix_socket" gives pam. Empty or unrelated text gives an empty name.
TEST(SignIn, PluginNamedByShowCreateUser) {
  const struct {
    const char* text;
    const char* plugin;
  } cases[] = {
      {"CREATE USER `loja`@`%` IDENTIFIED WITH 'caching_sha2_password' AS <secret> REQUIRE NONE",
       "caching_sha2_password"},
      {"CREATE USER `loja`@`%` IDENTIFIED WITH `sha256_password` REQUIRE SSL", "sha256_password"},
      {"CREATE USER 'loja'@'%' IDENTIFIED WITH mysql_clear_password", "mysql_clear_password"},
      {"CREATE USER `loja`@`%` IDENTIFIED VIA ed25519 USING 'ZIgUREUg5PVgQ6LskhXmO+eZLS0nC8be6'",
       "ed25519"},
      {"CREATE USER `loja`@`%` IDENTIFIED VIA pam USING 'mariadb' OR unix_socket", "pam"},
      {"CREATE USER `loja`@`127.0.0.1` IDENTIFIED BY PASSWORD '*6891F9D51EB5A38D1BB310DDB'",
       "mysql_native_password"},
      {"CREATE USER `root`@`127.0.0.1`", "mysql_native_password"},
      {"create user `loja`@`%` identified via gssapi", "gssapi"},
      {"", ""},
      {"no such statement", ""},
  };
  // The statement is printed with a failure so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(db::SignInPluginOf(c.text), c.plugin) << c.text;
}

// "pam" and "PAM" both pass, so the name is matched without regard to letter case.
TEST(SignIn, PluginsThatSendThePasswordInClear) {
  for (const char* plugin : {"mysql_clear_password", "dialog", "pam", "PAM",
                             "authentication_ldap_simple", "authentication_pam"}) {
    EXPECT_TRUE(db::SendsPasswordInClear(plugin)) << plugin;
  }
  // An empty plugin name counts as one that does not send the password in clear.
  for (const char* plugin : {"caching_sha2_password", "sha256_password", "mysql_native_password",
                             "ed25519", "client_ed25519", "gssapi", "unix_socket", ""}) {
    EXPECT_FALSE(db::SendsPasswordInClear(plugin)) << plugin;
  }
}

// Adds a reader of the account table to the shared service fixture, so the plugin a session
// reports can be checked against the server's own record.
class SessionDescriptionTest : public ServiceTest {
 protected:
  // The plugin of the server's account for our user, read from the account table; MariaDB
  // leaves it empty for a password set the old way, which is mysql_native_password.
  static std::string AccountPlugin(AdminConnection& admin, const ServerAddress& server) {
    // The host is the part after the last '@' of CURRENT_USER() on the admin connection: "loja@%"
    // gives "%".
    const std::string plugin =
        admin.Value("SELECT plugin FROM mysql.user WHERE user = '" + server.user +
                    "' AND host = SUBSTRING_INDEX(CURRENT_USER(), '@', -1)");
    return plugin.empty() ? "mysql_native_password" : plugin;
  }
};

// Each of the two connections is opened once without TLS and once with it. Each time, the
// description must agree with VERSION() and the account table.
TEST_F(SessionDescriptionTest, EachServerAsItDescribesItself) {
  const struct {
    const char* label;
    db::Connection& connection;
    AdminConnection& admin;
    const ServerAddress& server;
  } servers[] = {{"ERP", service->con, erp(), TestServer()},
                 {"store", service->con_externo, store(), StoreServer()}};
  for (const auto& s : servers) {
    const std::string version = s.admin.Value("SELECT VERSION()");
    // The product is expected to be MariaDB when VERSION() names it, and MySQL otherwise.
    const bool mariadb = version.find("MariaDB") != std::string::npos;
    for (const bool tls : {false, true}) {
      const std::string label = std::string(s.label) + (tls ? ", TLS" : ", no TLS");
      // Disconnecting before the settings change keeps Describe from reporting a session opened
      // with the previous TLS choice.
      s.connection.Disconnect();
      s.connection.settings().tls = tls;
      s.connection.settings().tls_ca = s.server.directory + "/tls/ca.pem";
      // The server certificate is checked only when TLS is on; without TLS there is nothing to
      // verify.
      s.connection.settings().tls_verify_server = tls;
      const db::Connection::Description session = s.connection.Describe();
      EXPECT_EQ(session.product, mariadb ? "MariaDB" : "MySQL") << label;
      // The reported version must begin VERSION(), which may carry a suffix: "10.11.6-MariaDB-log"
      // accepts "10.11.6". An empty version would also pass this, hence the next check.
      EXPECT_EQ(version.rfind(session.version, 0), 0U) << label << ": " << version;
      EXPECT_FALSE(session.version.empty()) << label;
      EXPECT_EQ(session.sign_in_plugin, AccountPlugin(s.admin, s.server)) << label;
      // A cipher is reported exactly when TLS is on, and a "TLSv1." protocol exactly then too.
      EXPECT_EQ(session.tls_cipher.empty(), !tls) << label;
      EXPECT_EQ(session.tls_version.rfind("TLSv1.", 0) == 0, tls) << label << session.tls_version;
    }
  }
}

// The store line of /CHECK, on whichever server the store is.
TEST_F(SessionDescriptionTest, CheckNamesWhatItTalksTo) {
  const TempDir dir;
  const std::string version = store().Value("SELECT VERSION()");
  const std::string product = version.find("MariaDB") != std::string::npos ? "MariaDB" : "MySQL";
  const std::string plugin = AccountPlugin(store(), StoreServer());
  for (const bool tls : {false, true}) {
    // Each pass writes a fresh ini file. TLS keys go in only for the TLS pass; the other pass adds
    // no extra text.
    service->UsaArquivoIni(WriteTestIni(
        dir.str(),
        tls ? "TLS=S\nTLS_CA=" + StoreServer().directory + "/tls/ca.pem\nTLS_VERIFICA=S\n" : ""));
    std::ostringstream out;
    EXPECT_EQ(service::CheckConfiguration(*service, out), 0) << out.str();
    const std::string line = "external (store) database: " + product + " ";
    const auto at = out.str().find(line);
    ASSERT_NE(at, std::string::npos) << out.str();
    // The remainder of the store line, after the product name and its space, where the sign-in and
    // encryption parts are sought.
    const std::string rest = out.str().substr(at + line.size(), out.str().find('\n', at) - at);
    EXPECT_NE(rest.find(", sign-in " + plugin + ", "), std::string::npos) << rest;
    EXPECT_NE(rest.find(tls ? ", encrypted (TLSv1." : ", NOT encrypted"), std::string::npos)
        << rest;
    // The account plugin here is not a clear-text one, so no warning may appear on any line.
    EXPECT_EQ(out.str().find("sends the password in clear"), std::string::npos) << out.str();
  }
}

}  // namespace
}  // namespace quendrel::testing
