// What a session is signed in with, read from the server's own words.
#pragma once

#include <string>
#include <string_view>

namespace quendrel::db {

// The sign-in plugin that the text of "SHOW CREATE USER CURRENT_USER()" names: MySQL writes
// "IDENTIFIED WITH 'plugin'", MariaDB "IDENTIFIED VIA plugin"; MariaDB's "IDENTIFIED BY
// PASSWORD" and a user without an IDENTIFIED clause use mysql_native_password. Empty when
// the text names none.
std::string SignInPluginOf(std::string_view create_user);

// Whether the plugin has the client send the password itself, readable by anyone on the
// way unless the session is encrypted.
bool SendsPasswordInClear(std::string_view plugin);

}  // namespace quendrel::db
