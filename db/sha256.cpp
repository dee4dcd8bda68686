/*
 * Turns the platform's SHA-256 digest of the bytes into 64 lowercase hex digits.
 */
#include "db/sha256.h"

#include "platform/sha256.h"

namespace quendrel::db {

std::string Sha256Hex(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const unsigned char byte : platform::Sha256(bytes)) {
    // The high nibble comes first, so byte 0x3c gives "3c".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

}  // namespace quendrel::db
