// SHA-256 of a byte string, as the server's SHA2(value, 256) gives it: 64 lowercase hex
// digits. A flag update compares long values (photos) by their digest instead of sending
// them back whole.
#pragma once

#include <string>
#include <string_view>

namespace quendrel::db {

std::string Sha256Hex(std::string_view bytes);

}  // namespace quendrel::db
