// Photos: product photos of a fixed size, all waiting to be sent. The store starts empty,
// so every photo is a new store row.

#include "bench/stage.h"

namespace quendrel::bench {
namespace {

// Writes the bytes as a MySQL hex literal, two uppercase digits a byte, e.g. bytes 0x0A and 0xFF
// give X'0AFF'; the reserve covers the digits plus X' and the closing quote.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex = "X'";
  hex.reserve(bytes.size() * 2 + 3);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex + "'";
}

class Photos final : public Stage {
 public:
  Photos(std::size_t rows, std::size_t bytes) : rows_(rows), bytes_(bytes) {}

  // Integer division: 1536 bytes read as "photos 1 KB".
  std::string Name() const override { return "photos " + std::to_string(bytes_ / 1024) + " KB"; }
  std::size_t Rows() const override { return rows_; }
  // The store's table for the new rows, the photo table for the flags.
  std::uint64_t MetadataReads() const override { return 2; }

  void Setup(Env& env) override {
    FreshDatabases(env);
    RawConnection photos(env.server, kPhotos, true);
    Generator gen(13);
    std::vector<std::string> tuples;
    for (std::size_t p = 1; p <= rows_; ++p) {
      // Each photo's produto equals its codigo; every third photo is not principal, and its
      // content is bytes_ random bytes, NUL included, sent as a hex literal.
      tuples.push_back(std::to_string(p) + ", " + std::to_string(p) + ", " +
                       photos.Quote("Foto " + gen.Words(3)) + ", '" + (p % 3 == 0 ? "N" : "S") +
                       "', " + Hex(gen.Bytes(bytes_)) + ", " +
                       photos.Quote("C:\\fotos\\" + std::to_string(p) + ".jpg") +
                       ", '2024-03-01 10:00:00', 'N'");
    }
    InsertRows(photos, "fotos",
               "codigo, produto, descricao, principal, foto, caminho, data_cadastro, sincronizado",
               tuples);
  }

  // The store photo table is emptied and every source photo is set pending again.
  void Reset(Env& env) override {
    env.admin->Exec("TRUNCATE TABLE quendrel_loja.fotos");
    env.admin->Exec("UPDATE fotos.fotos SET sincronizado = 'N'");
  }

  // Success is judged by Check alone.
  void RunOurs(Env& env) override { env.service->EnviaFotos(); }

  // Counts only store photos whose length is exactly bytes_, so a cut photo fails the check, and
  // no source photo may remain pending.
  void Check(Env& env) override {
    const std::uint64_t stored = env.admin->Count(
        "SELECT COUNT(*) FROM quendrel_loja.fotos WHERE LENGTH(foto) = " + std::to_string(bytes_));
    const std::uint64_t pending =
        env.admin->Count("SELECT COUNT(*) FROM fotos.fotos WHERE sincronizado = 'N'");
    if (stored != rows_ || pending != 0) {
      throw BenchError(Name() + ": " + std::to_string(stored) + " whole store photos, " +
                       std::to_string(pending) + " photos still pending");
    }
  }

 private:
  std::size_t rows_, bytes_;
};

}  // namespace

std::unique_ptr<Stage> MakePhotoStage(std::size_t rows, std::size_t bytes) {
  return std::make_unique<Photos>(rows, bytes);
}

}  // namespace quendrel::bench
