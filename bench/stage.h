// One benchmarked stage: its data and the service's own run of it. Its floor replays what
// the service sent (bench/replay.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/raw.h"
#include "sync/Dados.h"

namespace quendrel::bench {

inline constexpr const char* kErp = "quendrel_erp";
inline constexpr const char* kPhotos = "fotos";
inline constexpr const char* kStore = "quendrel_loja";

struct Env {
  Server server;
  std::string source_dir;
  RawConnection* admin = nullptr;  // no default database; several statements per call
  TcadQuendrel* service = nullptr;
};

class Stage {
 public:
  virtual ~Stage() = default;

  virtual std::string Name() const = 0;
  // Rows the stage works through in one run (cycles for the idle cycle).
  virtual std::size_t Rows() const = 0;
  // Table metadata reads the service adds to one run: one per posted table (PrepareOurs
  // makes every run read them).
  virtual std::uint64_t MetadataReads() const = 0;

  // Fresh databases with this stage's data, once.
  virtual void Setup(Env& env) = 0;
  // The data back to its pending state, before every run, untimed.
  virtual void Reset(Env& env) = 0;

  // Untimed: new sessions for the service's connections, which read every table's
  // metadata again.
  virtual void PrepareOurs(Env& env);
  // Timed: the stage through the service's own method.
  virtual void RunOurs(Env& env) = 0;

  // Untimed, after every run: throws when the run did not do the stage's work.
  virtual void Check(Env& env) = 0;
};

// The product stage also measures its buffered result on its own.
class ProductStage : public Stage {
 public:
  struct ResultSize {
    std::uint64_t values = 0;    // bytes of the values as the server sent them
    std::uint64_t buffered = 0;  // resident bytes the client library holds for them
  };
  virtual ResultSize MeasureResult(Env& env) = 0;
};
std::unique_ptr<ProductStage> MakeProductStage(std::size_t rows);
std::unique_ptr<Stage> MakeFeeStage(std::size_t rows);
std::unique_ptr<Stage> MakePhotoStage(std::size_t rows, std::size_t bytes);
std::unique_ptr<Stage> MakeCustomerStage(std::size_t rows);
std::unique_ptr<Stage> MakeOrderStage(std::size_t orders, std::size_t items,
                                      std::size_t installments);
std::unique_ptr<Stage> MakeStatusStage(std::size_t rows);

// The idle cycle also watches its memory and counts its statements per cycle.
class IdleStage : public Stage {
 public:
  // Heap in use and resident size after the first tenth of the cycles and at the end of
  // the last run of the service's cycles.
  struct Memory {
    std::uint64_t heap_early = 0, heap_late = 0, rss_early = 0, rss_late = 0;
  };
  virtual const Memory& memory() const = 0;
  // Microseconds of one read of the store settings table's metadata, as the service's
  // post sends it, each on a new session.
  virtual double MetadataReadMicros(Env& env) = 0;
};
std::unique_ptr<IdleStage> MakeIdleStage(std::size_t cycles);

// ---- Helpers shared by the stages ----

// The service sends `lote` rows a batch from its next session on.
void UseLote(TcadQuendrel& s, int lote);

// Drops and recreates the ERP, photo and store databases from the schema files.
void FreshDatabases(Env& env);

// Inserts rows of ready SQL literals in multi-row statements.
void InsertRows(RawConnection& connection, const std::string& table, const std::string& columns,
                const std::vector<std::string>& tuples);

// The shortest text that reads back as the same double, as the service writes floats.
std::string FloatText(double value);

// Deterministic made-up data.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}
  std::size_t Below(std::size_t limit);
  double Price(double low, double high);  // two decimals
  std::string Words(std::size_t count);   // Portuguese-looking words, some accented
  std::string Digits(std::size_t count);
  std::string Bytes(std::size_t count);

 private:
  std::mt19937 random_;
};

}  // namespace quendrel::bench
