// The stages of a cycle, one row each: what the cycle, the metrics, /STATUS and the tests
// know of a stage is read from its row here and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "sync/waiting_rows.h"

namespace quendrel::sync {

// In the order the cycle runs them.
enum class Stage {
  kParametros,
  kTaxaEntrega,
  kProdutos,
  kFotos,
  kClientes,
  kPedidos,
  kStatusPedido,
};
inline constexpr std::size_t kStageCount = 7;

// What a stage hands back to the cycle.
enum class Outcome {
  kDone,    // every row sent or received, or waiting for its own data
  kFailed,  // its error row is written; the rows from the failure on are left for later
};

enum class Direction { kSent, kReceived };

// The database a count of pending rows asks.
enum class Side { kErp, kPhotos, kStore };

struct PendingCount {
  Side side = Side::kErp;
  std::string_view what;  // for people: "ERP bairro rows flagged N"
  std::string_view sql;   // one row, one count
  // Rows that nothing flags as sent, whose stage rows travel again in every cycle (the
  // ERP's price rows flagged N), not rows waiting to travel once.
  bool resent_every_cycle = false;
};

// When a waiting row is tried again.
enum class Retry {
  kEveryCycle,                 // a status: the store is asked nothing to learn it changed
  kWhenChangedAtStartOrHourly  // a store row: each try of an order costs an ERP order number
};

// What a stage's waiting rows are (sync/waiting_rows.h).
struct WaitingRowsOf {
  std::string_view kind;  // empty: its rows never wait
  Retry retry = Retry::kEveryCycle;
  // Those still pending among the codes that follow, comma-separated, then ")".
  Side side = Side::kErp;
  std::string_view still_pending;
};

struct StageRow {
  Stage stage;
  std::string_view name;    // for people: "delivery fees"
  std::string_view method;  // the service object's method that runs it
  // A failure ends the cycle (the stages after it would work on data it left behind).
  bool failure_ends_cycle;
  // The opening text of its error row in log_monitor.
  std::string_view error_row;
  std::string_view metric_label;
  Direction direction;
  // Part of the catalogue: sends no further batch once the cycle's catalogue time is up
  // (TEMPOLIMITE_CATALOGO), leaving its other rows for the next cycle.
  bool catalogue;
  WaitingRowsOf waiting;
  // Its rows not sent yet; none for a stage that sends its row in every cycle.
  std::array<PendingCount, 2> pending;
};

inline constexpr StageRow kStages[kStageCount] = {
    {Stage::kParametros,
     "store parameters",
     "EnviaParametros",
     false,
     "ENVIANDO TABELA PARAMETROS. Erro: ",
     "parameters",
     Direction::kSent,
     false,
     {},  // the settings travel in every cycle
     {}},
    {Stage::kTaxaEntrega,
     "delivery fees",
     "EnviaTaxaEntrega",
     true,
     "ENVIANDO TABELA BAIRRO E TAXA. Erro: ",
     "delivery_fees",
     Direction::kSent,
     true,
     {},  // a failure ends the cycle
     {{{Side::kErp, "ERP bairro rows flagged N",
        "select count(*) from bairro where sincronizado = 'N'"},
       {Side::kErp, "ERP quadrante rows flagged N",
        "select count(*) from quadrante where sincronizado = 'N'"}}}},
    {Stage::kProdutos,
     "products",
     "EnviaProdutos",
     true,
     "ENVIANDO TABELA PRODUTO ",
     "products",
     Direction::kSent,
     true,
     {},  // a failure ends the cycle
     {{{Side::kErp, "ERP produto rows flagged N",
        "select count(*) from produto where sincronizado = 'N'"},
       {Side::kErp, "ERP items_tabela price rows flagged N",
        "select count(*) from items_tabela where sincronizado = 'N'", true}}}},
    {Stage::kFotos,
     "photos",
     "EnviaFotos",
     false,
     "ENVIANDO fotos erro: ",
     "photos",
     Direction::kSent,
     true,
     {},  // a failure leaves the photos for the next cycle
     {{{Side::kPhotos, "fotos rows flagged N",
        "select count(*) from fotos where sincronizado = 'N'"}}}},
    {Stage::kClientes,
     "customers",
     "RecebeClientes",
     true,
     "RECEBENDO TABELA CLIENTE. Erro: ",
     "customers",
     Direction::kReceived,
     false,
     // A store user the ERP refuses.
     {kUsuario, Retry::kWhenChangedAtStartOrHourly, Side::kStore,
      "select codigo from usuario where sincronizado = 'N' and codigo in ("},
     {{{Side::kStore, "store usuario rows flagged N",
        "select count(*) from usuario where sincronizado = 'N'"}}}},
    {Stage::kPedidos,
     "orders",
     "Recebesincronizmo",
     false,
     "RECEBENDO pedido erro: ",
     "orders",
     Direction::kReceived,
     false,
     // A store order the ERP refuses, or whose user waits.
     {kPedido, Retry::kWhenChangedAtStartOrHourly, Side::kStore,
      "select codigo from pedido where sincronizado = 'N' and codigo in ("},
     {{{Side::kStore, "store pedido rows flagged N",
        "select count(*) from pedido where sincronizado = 'N'"}}}},
    {Stage::kStatusPedido,
     "order status",
     "EnviaSincronismostatus",
     false,
     "ENVIANDO STATUS DE pedido erro: ",
     "order_status",
     Direction::kSent,
     false,
     // A status the store refuses.
     {kStatusDePedido, Retry::kEveryCycle, Side::kErp,
      "select id_integracao from pedido where sincronizado = 0 and id_integracao in ("},
     {{{Side::kErp, "ERP pedido rows flagged 0",
        "select count(*) from pedido where sincronizado = 0 and id_integracao > 0"}}}},
};

constexpr const StageRow& RowOf(Stage stage) { return kStages[static_cast<std::size_t>(stage)]; }

}  // namespace quendrel::sync
