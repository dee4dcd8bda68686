// quendrel_bench: times each sync stage through the service's own methods against its
// floor and checks the performance targets. The floor sends the very statements the
// service sent in a recorded run of the stage, from those texts, over bare Connector/C
// (bench/replay.h): what the stage would cost with no work of the service's own between
// them. Each stage runs row by row (LOTE=1) and with the shipped batch size.
//
//   quendrel_bench [--runs N] [--budget SECONDS] [--products 1000,10000,100000]
//                  [--only NAME] [--durable] [--out FILE]
//
// After the stages, the store across the internet (--only wan runs just that): the send
// stages and the wait of a web order behind a catalogue change, with a proxy adding 0,
// 10 and 50 ms of round trip in front of the store, row by row and with the shipped LOTE.
//
// Each stage runs at least N times (default 5) for the service and for the floor,
// alternating which goes first; short stages run more often, up to 41 times, until about
// SECONDS (default 40) of timed work per stage, since a short run is the likeliest to be
// thrown by the machine's noise. Ratios are medians of the run-by-run ratios.
//
// The server comes from QUENDREL_TEST_HOST, QUENDREL_TEST_PORT, QUENDREL_TEST_USER and
// QUENDREL_TEST_PASSWORD (scripts/test-db.sh env prints them), or 127.0.0.1:23063 as
// root. The ERP, photo and store databases on it are dropped and created again. Unless
// --durable is given, the server writes its redo log at each commit but flushes it to
// disk once a second (innodb_flush_log_at_trx_commit = 2) while the benchmark runs, so
// that disk flushes of other work on the machine do not drown the client's cost; the
// setting is restored at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "bench/replay.h"
#include "bench/stage.h"
#include "bench/wan.h"
#include "platform/main_loop.h"

#ifndef QUENDREL_SOURCE_DIR
#define QUENDREL_SOURCE_DIR "."
#endif

namespace quendrel::bench {
namespace {

constexpr double kRatioLimit = 1.15;
// Every stage runs row by row and with the shipped batch size.
constexpr int kLotes[] = {1, sync::kLotePadrao};
constexpr double kScalingLimit = 1.2;
constexpr double kMemoryLimit = 2.0;
// Each run also costs a reset and a wait for the server to come to rest, about 2 s that
// the budget does not count: this bounds what the shortest stages add to the bench.
constexpr int kMaxRuns = 41;
// Stages this large skip the unmeasured warm-up run: their set-up has just filled the
// server's caches, and a run takes long.
constexpr std::size_t kNoWarmUpRows = 50000;
// Growth over the idle cycles that still counts as flat: heap bytes in use, and the
// resident size, which moves by whole pages.
constexpr std::uint64_t kFlatHeapBytes = 16 * 1024;
constexpr std::uint64_t kFlatRssBytes = 1024 * 1024;

struct Options {
  int runs = 5;
  double budget = 40;
  bool durable = false;
  std::vector<std::size_t> products = {1000, 10000, 100000};
  std::string only;
  std::string out;
};

struct Sample {
  double seconds = 0;
  double cpu = 0;  // seconds of this process's own processor time
  std::uint64_t statements = 0;
  std::uint64_t peak = 0;   // resident bytes, absolute
  std::uint64_t start = 0;  // resident bytes when the run began
};

struct Result {
  std::string name;
  std::size_t rows = 0;
  std::uint64_t metadata_reads = 0;
  std::vector<Sample> ours, floor;
  std::vector<double> ratios;  // ours / floor, run by run

  double OursMicros() const { return Micros(ours); }
  double FloorMicros() const { return Micros(floor); }
  double Ratio() const { return Median(ratios); }
  std::uint64_t OursStatements() const { return ours.front().statements; }
  std::uint64_t FloorStatements() const { return floor.front().statements; }
  bool StableStatements() const {
    for (const Sample& s : ours) {
      if (s.statements != OursStatements()) return false;
    }
    for (const Sample& s : floor) {
      if (s.statements != FloorStatements()) return false;
    }
    return true;
  }
  std::uint64_t Peak() const {
    std::uint64_t peak = 0;
    for (const Sample& s : ours) peak = std::max(peak, s.peak);
    return peak;
  }
  std::uint64_t PeakGrowth() const {
    std::uint64_t growth = 0;
    for (const Sample& s : ours) growth = std::max(growth, s.peak - s.start);
    return growth;
  }

 private:
  double Micros(const std::vector<Sample>& samples) const {
    std::vector<double> seconds;
    for (const Sample& s : samples) seconds.push_back(s.seconds);
    return Median(seconds) * 1e6 / static_cast<double>(rows);
  }
};

std::uint64_t StatementsSent(TcadQuendrel& s) {
  return s.con.statements_sent() + s.con_fotos.statements_sent() + s.con_externo.statements_sent();
}

// Each timed run starts from a server at rest: what the previous run and the reset left
// for the server to do in the background (dirty pages to write out, old row versions to
// purge) is done first. Otherwise one run's 50 MB of photos is still being written while
// the next one runs, whichever of the two that is. At most 60 s.
void SettleServer(RawConnection& admin) {
  const std::string dirty_limit = admin.Value("SELECT @@GLOBAL.innodb_max_dirty_pages_pct");
  admin.Exec("SET GLOBAL innodb_max_dirty_pages_pct = 0");
  const double deadline = Seconds() + 60;
  while (Seconds() < deadline &&
         (admin.Count("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                      "WHERE VARIABLE_NAME = 'INNODB_BUFFER_POOL_PAGES_DIRTY'") > 0 ||
          admin.Count("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                      "WHERE VARIABLE_NAME = 'INNODB_HISTORY_LIST_LENGTH'") > 0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  admin.Exec("SET GLOBAL innodb_max_dirty_pages_pct = " + dirty_limit);
}

Sample RunOurs(Stage& stage, Env& env) {
  stage.Reset(env);
  stage.PrepareOurs(env);
  SettleServer(*env.admin);
  Sample sample;
  const std::uint64_t before = StatementsSent(*env.service);
  ResetPeak();
  sample.start = CurrentRss();
  const double begin = Seconds();
  const double cpu = CpuSeconds();
  stage.RunOurs(env);
  sample.seconds = Seconds() - begin;
  sample.cpu = CpuSeconds() - cpu;
  sample.peak = PeakRss();
  sample.statements = StatementsSent(*env.service) - before;
  stage.Check(env);
  return sample;
}

Sample RunFloor(Stage& stage, Env& env, ReplayFloor& floor) {
  stage.Reset(env);
  floor.Prepare(env.server);
  SettleServer(*env.admin);
  Sample sample;
  ResetPeak();
  sample.start = CurrentRss();
  const double begin = Seconds();
  const double cpu = CpuSeconds();
  sample.statements = floor.Run();
  sample.seconds = Seconds() - begin;
  sample.cpu = CpuSeconds() - cpu;
  sample.peak = PeakRss();
  floor.Release();
  stage.Check(env);
  return sample;
}

// "products 1k, LOTE=1", "products 1k, default".
std::string NameWith(const Stage& stage, int lote) {
  return stage.Name() +
         (lote == sync::kLotePadrao ? ", default" : ", LOTE=" + std::to_string(lote));
}

// The stage, set up already, with `lote` rows a batch against the replay of a recorded run.
Result Measure(Stage& stage, Env& env, const Options& options, int lote) {
  std::cerr << "== " << NameWith(stage, lote) << "\n";
  UseLote(*env.service, lote);
  ReplayFloor replay = ReplayFloor::Record(stage, env);
  Result result;
  result.name = NameWith(stage, lote);
  result.rows = stage.Rows();
  result.metadata_reads = stage.MetadataReads();
  int runs = options.runs;
  if (stage.Rows() < kNoWarmUpRows) {
    // One unmeasured run of each warms the server's caches and tells how many runs fit
    // the time budget.
    const double pair = RunOurs(stage, env).seconds + RunFloor(stage, env, replay).seconds;
    runs = std::clamp(static_cast<int>(options.budget / pair), options.runs,
                      std::max(options.runs, kMaxRuns));
  }
  for (int run = 0; run < runs; ++run) {
    // Alternate which goes first, so that drift of the machine hits both alike.
    Sample ours, floor;
    if (run % 2 == 0) {
      ours = RunOurs(stage, env);
      floor = RunFloor(stage, env, replay);
    } else {
      floor = RunFloor(stage, env, replay);
      ours = RunOurs(stage, env);
    }
    result.ours.push_back(ours);
    result.floor.push_back(floor);
    result.ratios.push_back(ours.seconds / floor.seconds);
    std::fprintf(stderr,
                 "   run %d: ours %.3f s (processor %.3f s), floor %.3f s (processor %.3f s), "
                 "ratio %.3f\n",
                 run + 1, ours.seconds, ours.cpu, floor.seconds, floor.cpu,
                 ours.seconds / floor.seconds);
  }
  return result;
}

std::string Line(const Result& r) {
  char line[512];
  std::snprintf(line, sizeof line,
                "%s: %zu rows, %.1f us/row, floor %.1f us/row, ratio %.2f, %.2f statements/row, "
                "peak %.1f MB",
                r.name.c_str(), r.rows, r.OursMicros(), r.FloorMicros(), r.Ratio(),
                static_cast<double>(r.OursStatements()) / static_cast<double>(r.rows),
                Megabytes(r.Peak()));
  return line;
}

std::string Verdict(bool pass) { return pass ? "PASS" : "FAIL"; }

std::vector<std::size_t> ParseSizes(const std::string& text) {
  std::vector<std::size_t> sizes;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) sizes.push_back(std::stoul(item));
  return sizes;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw BenchError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--runs") {
      options.runs = std::stoi(value());
    } else if (arg == "--products") {
      options.products = ParseSizes(value());
    } else if (arg == "--budget") {
      options.budget = std::stod(value());
    } else if (arg == "--durable") {
      options.durable = true;
    } else if (arg == "--only") {
      options.only = value();
    } else if (arg == "--out") {
      options.out = value();
    } else {
      throw BenchError("unknown option " + arg +
                       "; usage: quendrel_bench [--runs N] [--budget SECONDS] "
                       "[--products 1000,10000,100000] [--only NAME] [--durable] [--out FILE]");
    }
  }
  if (options.runs < 5) throw BenchError("--runs must be at least 5");
  return options;
}

Server ServerFromEnvironment() {
  Server server;
  if (const char* host = std::getenv("QUENDREL_TEST_HOST")) server.host = host;
  if (const char* port = std::getenv("QUENDREL_TEST_PORT")) {
    server.port = static_cast<unsigned int>(std::stoul(port));
  }
  if (const char* user = std::getenv("QUENDREL_TEST_USER")) server.user = user;
  if (const char* password = std::getenv("QUENDREL_TEST_PASSWORD")) server.password = password;
  return server;
}

void PointService(TcadQuendrel& s, const Server& server) {
  sync::Configuracao c = s.configuracao();
  c.hostint = c.host = server.host;
  c.portaint = c.porta = std::to_string(server.port);
  c.usuarioint = c.usuario = server.user;
  c.senhaint = c.senha = server.password;
  c.bancoint = kErp;
  c.banco = kStore;
  // Row by row unless a measure names its batch.
  c.lote = 1;
  s.Configura(c);
  s.ApontaCon();
  s.ApontaConFotos();
  s.ApontaConExterno();
}

std::string MachineDescription() {
  std::string cpu = "unknown CPU";
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  long cores = 0;
  std::ifstream stat("/proc/stat");
  while (std::getline(stat, line)) {
    if (line.rfind("cpu", 0) == 0 && line.size() > 3 && line[3] != ' ') ++cores;
  }
  return cpu + ", " + std::to_string(cores) + " cores";
}

// Sets the server's redo log flush policy for the benchmark and puts it back afterwards.
class FlushPolicy {
 public:
  FlushPolicy(RawConnection& admin, bool durable)
      : admin_(admin), saved_(admin.Value("SELECT @@GLOBAL.innodb_flush_log_at_trx_commit")) {
    if (!durable) admin_.Exec("SET GLOBAL innodb_flush_log_at_trx_commit = 2");
    current_ = admin_.Value("SELECT @@GLOBAL.innodb_flush_log_at_trx_commit");
  }
  ~FlushPolicy() {
    try {
      admin_.Exec("SET GLOBAL innodb_flush_log_at_trx_commit = " + saved_);
    } catch (const std::exception& e) {
      std::cerr << "quendrel_bench: cannot restore innodb_flush_log_at_trx_commit: " << e.what()
                << "\n";
    }
  }
  FlushPolicy(const FlushPolicy&) = delete;
  FlushPolicy& operator=(const FlushPolicy&) = delete;
  const std::string& current() const { return current_; }

 private:
  RawConnection& admin_;
  std::string saved_, current_;
};

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  Env env;
  env.server = ServerFromEnvironment();
  env.source_dir = QUENDREL_SOURCE_DIR;
  RawConnection admin(env.server, "", true);
  env.admin = &admin;
  const std::string server_version = admin.Value("SELECT VERSION()");
  const FlushPolicy flush(admin, options.durable);
  platform::MainLoop loop;
  TcadQuendrel service(loop);
  PointService(service, env.server);
  env.service = &service;

  std::vector<std::unique_ptr<Stage>> stages;
  ProductStage* largest_products = nullptr;
  for (std::size_t size : options.products) {
    stages.push_back(MakeProductStage(size));
    auto* stage = static_cast<ProductStage*>(stages.back().get());
    if (largest_products == nullptr || size > largest_products->Rows()) largest_products = stage;
  }
  stages.push_back(MakeFeeStage(1000));
  stages.push_back(MakePhotoStage(1000, 50 * 1024));
  stages.push_back(MakeCustomerStage(1000));
  stages.push_back(MakeOrderStage(1000, 5, 3));
  stages.push_back(MakeStatusStage(1000));
  auto idle_owner = MakeIdleStage(1000);
  IdleStage* idle = idle_owner.get();
  stages.push_back(std::move(idle_owner));

  std::vector<Result> results;
  std::vector<std::string> notes, targets;
  bool all_pass = true;
  auto target = [&](bool pass, const std::string& text) {
    all_pass = all_pass && pass;
    targets.push_back(Verdict(pass) + "  " + text);
  };

  for (auto& stage : stages) {
    if (!options.only.empty() && stage->Name().find(options.only) == std::string::npos) continue;
    std::cerr << "== " << stage->Name() << ": set-up\n";
    stage->Setup(env);
    const bool watch_memory = stage.get() == largest_products;
    const ProductStage::ResultSize size =
        watch_memory ? largest_products->MeasureResult(env) : ProductStage::ResultSize{};
    for (const int lote : kLotes) {
      results.push_back(Measure(*stage, env, options, lote));
      const Result& r = results.back();
      char text[512];
      std::snprintf(text, sizeof text,
                    "%s: time per row within %.2f of the floor (median ratio %.2f)", r.name.c_str(),
                    kRatioLimit, r.Ratio());
      target(r.Ratio() <= kRatioLimit, text);
      std::snprintf(text, sizeof text,
                    "%s: %llu statements per run = floor's %llu + %llu metadata read(s)%s",
                    r.name.c_str(), static_cast<unsigned long long>(r.OursStatements()),
                    static_cast<unsigned long long>(r.FloorStatements()),
                    static_cast<unsigned long long>(r.metadata_reads),
                    r.StableStatements() ? "" : " (counts differ between runs)");
      target(r.StableStatements() && r.OursStatements() == r.FloorStatements() + r.metadata_reads,
             text);

      if (watch_memory) {
        std::snprintf(text, sizeof text,
                      "%s: peak growth %.1f MB within %.0fx its buffered result (%.1f MB as the "
                      "client library holds it; %.1f MB of values)",
                      r.name.c_str(), Megabytes(r.PeakGrowth()), kMemoryLimit,
                      Megabytes(size.buffered), Megabytes(size.values));
        target(static_cast<double>(r.PeakGrowth()) <=
                   kMemoryLimit * static_cast<double>(size.buffered),
               text);
      }
      if (stage.get() == idle) {
        const IdleStage::Memory& m = idle->memory();
        std::snprintf(
            text, sizeof text,
            "%s: memory flat over %zu cycles (heap in use %+lld bytes, resident %+lld kB "
            "from cycle %zu to the end)",
            r.name.c_str(), r.rows,
            static_cast<long long>(m.heap_late) - static_cast<long long>(m.heap_early),
            (static_cast<long long>(m.rss_late) - static_cast<long long>(m.rss_early)) / 1024,
            r.rows / 10);
        target(m.heap_late <= m.heap_early + kFlatHeapBytes &&
                   m.rss_late <= m.rss_early + kFlatRssBytes,
               text);
        std::snprintf(
            text, sizeof text,
            "%s: %.2f statements and %.0f us per cycle (floor %.2f statements, %.0f us)",
            r.name.c_str(), static_cast<double>(r.OursStatements()) / static_cast<double>(r.rows),
            r.OursMicros(), static_cast<double>(r.FloorStatements()) / static_cast<double>(r.rows),
            r.FloorMicros());
        notes.push_back(text);
        const double metadata = idle->MetadataReadMicros(env);
        std::snprintf(text, sizeof text,
                      "%s: a metadata read of the posted settings table would take %.0f us "
                      "(%.0f%% of the floor's cycle); the service reads it once and keeps it "
                      "across the sessions each cycle ends",
                      r.name.c_str(), metadata, 100 * metadata / r.FloorMicros());
        notes.push_back(text);
      }
    }
  }
  UseLote(*env.service, 1);

  std::vector<std::string> wan;
  if (options.only.empty() || options.only == "wan") {
    RunWan(env, wan, [&](bool pass, const std::string& text) { target(pass, text); });
  }

  // Products scale linearly: the per-row cost of the largest run against the smallest,
  // with each setting.
  for (const int lote : kLotes) {
    const std::string setting =
        NameWith(*largest_products, lote).substr(largest_products->Name().size());
    const Result* smallest = nullptr;
    const Result* largest = nullptr;
    for (const Result& r : results) {
      if (r.name.rfind("products", 0) != 0 || !r.name.ends_with(setting)) continue;
      if (smallest == nullptr || r.rows < smallest->rows) smallest = &r;
      if (largest == nullptr || r.rows > largest->rows) largest = &r;
    }
    if (smallest == nullptr || largest == smallest) continue;
    const double scale = largest->OursMicros() / smallest->OursMicros();
    char text[256];
    std::snprintf(text, sizeof text,
                  "products%s: per-row time at %zu rows within %.1fx of %zu rows (%.2fx; floor "
                  "%.2fx)",
                  setting.c_str(), largest->rows, kScalingLimit, smallest->rows, scale,
                  largest->FloorMicros() / smallest->FloorMicros());
    target(scale <= kScalingLimit, text);
  }

  std::ostringstream report;
  report << "quendrel benchmark: per stage the median of " << options.runs << " to " << kMaxRuns
         << " runs (as many as fit " << options.budget << " s), service and floor alternating\n";
  report << "machine: " << MachineDescription() << "; server MariaDB " << server_version << " at "
         << env.server.host << ":" << env.server.port
         << ", innodb_flush_log_at_trx_commit = " << flush.current() << "\n\n";
  for (const Result& r : results) report << Line(r) << "\n";
  report << "\nruns and the spread of the run-by-run ratios:\n";
  for (const Result& r : results) {
    const auto [low, high] = std::minmax_element(r.ratios.begin(), r.ratios.end());
    char text[256];
    std::snprintf(text, sizeof text, "  %s: %zu runs, ratios %.2f to %.2f\n", r.name.c_str(),
                  r.ratios.size(), *low, *high);
    report << text;
  }
  report << "\n";
  if (!wan.empty()) {
    report << "the store across the internet (a proxy adds the round trip; the ERP is "
              "nearby):\n";
    for (const std::string& line : wan) report << line << "\n";
    report << "\n";
  }
  for (const std::string& note : notes) report << note << "\n";
  if (!notes.empty()) report << "\n";
  for (const std::string& t : targets) report << t << "\n";
  report << "\n" << (all_pass ? "all targets hold" : "some targets are missed") << "\n";

  std::cout << report.str();
  if (!options.out.empty()) {
    std::ofstream out(options.out);
    out << report.str();
    if (!out) throw BenchError("cannot write " + options.out);
  }
  return all_pass ? 0 : 1;
}

}  // namespace
}  // namespace quendrel::bench

int main(int argc, char** argv) {
  try {
    return quendrel::bench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quendrel_bench: " << e.what() << "\n";
    return 2;
  }
}
