// SHA-256 from the system's own cryptography: OpenSSL's libcrypto on Linux, CNG (bcrypt)
// on Windows. Both use the processor's SHA instructions where it has them, several times
// faster than portable code on a photo's bytes.
#pragma once

#include <array>
#include <string_view>

namespace quendrel::platform {

using Sha256Digest = std::array<unsigned char, 32>;

Sha256Digest Sha256(std::string_view bytes);

}  // namespace quendrel::platform
