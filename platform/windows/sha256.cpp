/*
 * Computes SHA-256 with Windows CNG. A static provider handle is opened on first use and kept for
 * the process. Each call creates its own hash object, feeds the input in slices and finishes into
 * a 32-byte array. Any failing call throws through Check with the function name and status.
 */
#include "platform/sha256.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quendrel::platform {
namespace {

void Check(NTSTATUS status, const char* call) {
  // Any negative NTSTATUS counts as failure, the same test as NT_SUCCESS.
  if (status < 0) {
    throw std::runtime_error(std::string(call) + " failed computing a SHA-256 digest (status " +
                             std::to_string(static_cast<unsigned long>(status)) + ")");
  }
}

// The algorithm provider, opened once for the process: opening it is the costly step.
class Sha256Provider {
 public:
  Sha256Provider() {
    Check(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
          "BCryptOpenAlgorithmProvider");
  }
  ~Sha256Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Sha256Provider(const Sha256Provider&) = delete;
  Sha256Provider& operator=(const Sha256Provider&) = delete;
  BCRYPT_ALG_HANDLE handle() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class Hash {
 public:
  explicit Hash(BCRYPT_ALG_HANDLE provider) {
    Check(BCryptCreateHash(provider, &handle_, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
  }
  ~Hash() { BCryptDestroyHash(handle_); }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  BCRYPT_HASH_HANDLE handle() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

Sha256Digest Sha256(std::string_view bytes) {
  // If the constructor throws, the static stays uninitialised and the next call tries to open the
  // provider again.
  static const Sha256Provider provider;
  const Hash hash(provider.handle());
  // BCryptHashData takes at most a ULONG of bytes at a time.
  constexpr std::size_t kMostAtOnce = 1u << 30;
  // A 2.5 GiB input goes in as slices of 1 GiB, 1 GiB and 0.5 GiB. Empty input feeds no data and
  // goes straight to finishing.
  for (std::size_t offset = 0; offset < bytes.size(); offset += kMostAtOnce) {
    const std::size_t size = std::min(kMostAtOnce, bytes.size() - offset);
    Check(BCryptHashData(hash.handle(),
                         reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + offset)),
                         static_cast<ULONG>(size), 0),
          "BCryptHashData");
  }
  Sha256Digest digest{};
  Check(BCryptFinishHash(hash.handle(), digest.data(), static_cast<ULONG>(digest.size()), 0),
        "BCryptFinishHash");
  return digest;
}

}  // namespace quendrel::platform
