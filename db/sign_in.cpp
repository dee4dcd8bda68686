#include "db/sign_in.h"

#include <array>
#include <cctype>

#include "db/names.h"

namespace quendrel::db {
namespace {

// The position just after `word` in `text` (any letter case), or npos.
std::size_t After(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (EqualsIgnoreCase(text.substr(at, word.size()), word)) return at + word.size();
  }
  return std::string_view::npos;
}

// The name at `at`, past blanks and without the quotes around it.
std::string NameAt(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  const bool quoted = at < text.size() && (text[at] == '\'' || text[at] == '`');
  if (quoted) ++at;
  std::string name;
  while (at < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_')) {
    name += text[at++];
  }
  return name;
}

}  // namespace

std::string SignInPluginOf(std::string_view create_user) {
  if (const std::size_t with = After(create_user, "IDENTIFIED WITH ");
      with != std::string_view::npos) {
    return NameAt(create_user, with);
  }
  if (const std::size_t via = After(create_user, "IDENTIFIED VIA ");
      via != std::string_view::npos) {
    return NameAt(create_user, via);
  }
  if (After(create_user, "CREATE USER ") == std::string_view::npos) return "";
  return "mysql_native_password";
}

bool SendsPasswordInClear(std::string_view plugin) {
  // The client plugin itself, and the server plugins that ask the client for it: PAM and
  // LDAP's simple bind on both products.
  static constexpr std::array<std::string_view, 6> kInClear = {
      "mysql_clear_password",       "dialog",  "pam", "authentication_pam",
      "authentication_ldap_simple", "auth_pam"};
  for (const std::string_view name : kInClear) {
    if (EqualsIgnoreCase(plugin, name)) return true;
  }
  return false;
}

}  // namespace quendrel::db
