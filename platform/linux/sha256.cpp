#include "platform/sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace quendrel::platform {
namespace {

[[noreturn]] void Fail() {
  throw std::runtime_error("libcrypto could not compute a SHA-256 digest");
}

struct DigestDeleter {
  void operator()(EVP_MD* digest) const noexcept { EVP_MD_free(digest); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

// The algorithm, fetched once for the process: EVP_sha256() makes every digest look it up
// among the providers again, under a lock, which costs more than hashing a short row.
const EVP_MD* Algorithm() {
  static const std::unique_ptr<EVP_MD, DigestDeleter> algorithm(
      EVP_MD_fetch(nullptr, "SHA2-256", nullptr));
  if (!algorithm) Fail();
  return algorithm.get();
}

}  // namespace

Sha256Digest Sha256(std::string_view bytes) {
  thread_local const std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  Sha256Digest digest{};
  unsigned int size = 0;
  if (!context || EVP_DigestInit_ex2(context.get(), Algorithm(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size()) {
    Fail();
  }
  return digest;
}

}  // namespace quendrel::platform
