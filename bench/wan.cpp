#include "bench/wan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <thread>
#include <utility>

#include "bench/measure.h"
#include "sync/configuracao.h"
#include "tests/fault_proxy.h"

namespace quendrel::bench {
namespace {

using testing::FaultProxy;

constexpr int kRoundTripsMs[] = {0, 10, 50};
constexpr int kLotes[] = {1, sync::kLotePadrao};
constexpr int kFarMs = 50;
constexpr int kFarLote = sync::kLotePadrao;
// Row by row costs two round trips a row, so far away a few hundred rows tell the same
// cost per row as the full set, in about this many seconds.
constexpr double kRowByRowSeconds = 20;
constexpr std::size_t kFewestRows = 100;
// Targets.
constexpr double kFarProductMsPerRow = 0.25;
constexpr double kOrderWaitSeconds = 15;
// Catalogue rows pending when the order waits: a price change of a small, a large and a
// very large catalogue.
constexpr std::size_t kOrderWaitCatalogues[] = {1000, 20000, 100000};
constexpr double kNearbyTolerance = 1.05;  // batches no slower than row by row, nearby
constexpr double kFarPhotoExtraMs = 1;     // a far store's round trips, spread over a batch
constexpr std::size_t kCatalogueRows = 20000;

struct WanStage {
  std::string name;
  std::size_t rows;  // the full set
  std::unique_ptr<Stage> (*make)(std::size_t rows);
};

std::unique_ptr<Stage> Products(std::size_t rows) { return MakeProductStage(rows); }
std::unique_ptr<Stage> Fees(std::size_t rows) { return MakeFeeStage(rows); }
std::unique_ptr<Stage> Photos(std::size_t rows) { return MakePhotoStage(rows, 50 * 1024); }
std::unique_ptr<Stage> Status(std::size_t rows) { return MakeStatusStage(rows); }

std::size_t RowsFor(const WanStage& stage, int round_trip_ms, int lote) {
  if (lote > 1 || round_trip_ms == 0) return stage.rows;
  const auto rows = static_cast<std::size_t>(kRowByRowSeconds * 1000 / (2.0 * round_trip_ms));
  return std::clamp(rows, kFewestRows, stage.rows);
}

// The service's store connection through the proxy, with `lote` rows a batch.
void PointStore(TcadQuendrel& s, const FaultProxy& proxy, int lote) {
  UseLote(s, lote);
  s.con_externo.settings().host = "127.0.0.1";
  s.con_externo.settings().port = proxy.port();
}

// One run of the stage through the service; its seconds.
double TimedRun(Stage& stage, Env& env) {
  stage.Reset(env);
  stage.PrepareOurs(env);
  const double begin = Seconds();
  stage.RunOurs(env);
  const double seconds = Seconds() - begin;
  stage.Check(env);
  return seconds;
}

std::string Format(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// "default (LOTE=500)", "LOTE=1".
std::string Setting(int lote) {
  return lote == sync::kLotePadrao ? "default (LOTE=" + std::to_string(lote) + ")"
                                   : "LOTE=" + std::to_string(lote);
}

// One cycle with `rows` catalogue rows changed and one web order pending, the store
// kFarMs away: seconds from the cycle's start until the order is in the ERP.
double OrderWait(Env& env, FaultProxy& proxy, std::size_t rows, int lote) {
  auto products = MakeProductStage(rows);
  products->Setup(env);
  products->Reset(env);
  RawConnection store(env.server, kStore, true);
  store.Exec(
      "INSERT INTO usuario (codigo, nome, cpf, tipo, telefone, email, data, sincronizado) VALUES "
      "(777, 'Cliente da Web', '39053344705', 1, '41 99999-0000', 'web@example.com', "
      "'2024-03-01', 'N'); "
      "INSERT INTO pedido (codigo, cliente, data, condicao, total, taxaentrega, status, "
      "sincronizado) VALUES (777001, 777, '2024-03-10 19:30:00', 1, 42, 5, 'PENDENTE', 'N'); "
      "INSERT INTO items_pedido (pedido, produto, quantidade, valor, total, sincronizado) VALUES "
      "(777001, 1, 1, 42, 42, 'N')");
  proxy.SetDelay(std::chrono::milliseconds(kFarMs));
  PointStore(*env.service, proxy, lote);
  env.service->con.Disconnect();

  std::atomic<bool> done{false};
  std::atomic<double> seen{-1};
  const double begin = Seconds();
  std::thread watcher([&] {
    RawConnection erp(env.server, kErp);
    while (!done) {
      if (erp.Count("SELECT COUNT(*) FROM pedido WHERE id_integracao = 777001") > 0) {
        seen = Seconds() - begin;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  env.service->Sincroniza();
  done = true;
  watcher.join();
  if (seen < 0) throw BenchError("the web order did not reach the ERP in the cycle");
  return seen;
}

}  // namespace

void RunWan(Env& env, std::vector<std::string>& lines,
            const std::function<void(bool, const std::string&)>& target) {
  FaultProxy proxy(env.server.port);
  const WanStage stages[] = {{"products", kCatalogueRows, Products},
                             {"fees", 1000, Fees},
                             {"photos", 1000, Photos},
                             {"order status", 1000, Status}};
  // Milliseconds per row by stage, round trip and rows per batch.
  std::map<std::tuple<std::string, int, int>, double> per_row;
  for (const WanStage& wan : stages) {
    std::map<std::size_t, std::vector<std::pair<int, int>>> by_rows;
    for (const int round_trip : kRoundTripsMs) {
      for (const int lote : kLotes) {
        by_rows[RowsFor(wan, round_trip, lote)].emplace_back(round_trip, lote);
      }
    }
    for (const auto& [rows, runs] : by_rows) {
      std::cerr << "== wan " << wan.name << ": set-up of " << rows << " rows\n";
      const std::unique_ptr<Stage> stage = wan.make(rows);
      stage->Setup(env);
      for (const auto& [round_trip, lote] : runs) {
        proxy.SetDelay(std::chrono::milliseconds(round_trip));
        PointStore(*env.service, proxy, lote);
        // Nearby the better of two runs: the first also warms the server's caches.
        double seconds = TimedRun(*stage, env);
        if (round_trip == 0) seconds = std::min(seconds, TimedRun(*stage, env));
        const double ms = seconds * 1000 / static_cast<double>(rows);
        per_row[{wan.name, round_trip, lote}] = ms;
        lines.push_back(Format("wan %s: rtt %d ms, lote %d: %zu rows, %.3f ms/row",
                               wan.name.c_str(), round_trip, lote, rows, ms));
        std::cerr << "   " << lines.back() << "\n";
      }
    }
    const double nearby_rows = per_row[{wan.name, 0, 1}];
    const double nearby_batches = per_row[{wan.name, 0, kFarLote}];
    target(nearby_batches <= kNearbyTolerance * nearby_rows,
           Format("wan %s: nearby, LOTE=%d is no slower than row by row (%.3f against %.3f "
                  "ms/row)",
                  wan.name.c_str(), kFarLote, nearby_batches, nearby_rows));
  }
  const double far_products = per_row[{"products", kFarMs, kFarLote}];
  target(far_products <= kFarProductMsPerRow,
         Format("wan products: at %d ms, %s costs at most %.2f ms/row (%.3f; row by row "
                "%.1f)",
                kFarMs, Setting(kFarLote).c_str(), kFarProductMsPerRow, far_products,
                per_row[{"products", kFarMs, 1}]));
  const double far_photos = per_row[{"photos", kFarMs, kFarLote}];
  const double near_photos = per_row[{"photos", 0, kFarLote}];
  target(far_photos <= near_photos + kFarPhotoExtraMs,
         Format("wan photos: at %d ms, LOTE=%d costs at most %.0f ms/row more than nearby "
                "(%.3f against %.3f): bytes, not round trips, set the pace",
                kFarMs, kFarLote, kFarPhotoExtraMs, far_photos, near_photos));

  for (const int lote : {kFarLote, 1}) {
    lines.push_back(Format("wan products: rtt %d ms, %s: %.3f ms/row", kFarMs,
                           Setting(lote).c_str(), per_row[{"products", kFarMs, lote}]));
  }
  for (const std::size_t rows : kOrderWaitCatalogues) {
    for (const int lote : {kFarLote, 1}) {
      std::cerr << "== wan order wait: " << rows << " products pending, " << Setting(lote) << "\n";
      const double wait = OrderWait(env, proxy, rows, lote);
      proxy.SetDelay(std::chrono::microseconds(0));
      lines.push_back(Format("wan order wait: rtt %d ms, %zu products pending, %s: %.1f s", kFarMs,
                             rows, Setting(lote).c_str(), wait));
      std::cerr << "   " << lines.back() << "\n";
      target(wait <= kOrderWaitSeconds,
             Format("wan order wait: at %d ms, %zu products pending, %s: the web order reaches "
                    "the ERP within %.0f s of the cycle's start (%.1f s)",
                    kFarMs, rows, Setting(lote).c_str(), kOrderWaitSeconds, wait));
    }
  }
  // Back to the server itself, row by row, for whatever runs next.
  UseLote(*env.service, 1);
}

}  // namespace quendrel::bench
