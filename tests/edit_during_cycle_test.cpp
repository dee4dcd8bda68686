// An edit made while a cycle runs is never lost. The real executable runs one cycle
// (/ONCE) of the reference scenario through FaultProxy; at statement k of the cycle, for
// every k in turn, the proxy holds the statement while pending source rows are edited
// straight on the server, as the ERP or the store would edit them (new values, flag back
// to "not sent"), and then lets it go on. Then:
// - after that cycle, an edited row that its stage had read before the edit is not
//   flagged as sent, and no edited row flagged as sent lacks its latest values in its
//   target;
// - after one more clean cycle, nothing is pending, every edited row's latest values are
//   in its target, and the invariants of tests/invariants.h hold.
// One run edits the ERP side (fee, quadrant, products, photos, an order status), one the
// store side (a customer, an order with its items).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/host.h"
#include "tests/proxied_cycle.h"

namespace quendrel::testing {
namespace {

// Whether the row's target holds the row's latest values.
using InTarget = std::function<bool(AdminConnections&)>;

// True when `sql` gives 1 on the store.
InTarget StoreHolds(const std::string& sql) {
  return [sql](AdminConnections& db) { return db.store.Value(sql) == "1"; };
}

// True when the store's `store_sql` and the ERP's `erp_sql` give the same value.
InTarget SameOnBoth(const std::string& store_sql, const std::string& erp_sql) {
  return [store_sql, erp_sql](AdminConnections& db) {
    return db.store.Value(store_sql) == db.internal.Value(erp_sql);
  };
}

// One edit of one pending source row.
struct Edit {
  std::string what;
  // The statement that reads the row in its stage (its start).
  std::string read;
  // The statements of the edit, run straight on the server of the row.
  std::string sql;
  // 1 when the row's flag says sent, asked of the server of the row.
  std::string sent;
  InTarget in_target;
};

std::vector<Edit> ErpEdits() {
  return {
      {"neighbourhood 1 renamed", "select bairro.codigo",
       "UPDATE " + kErp +
           "bairro SET nome = 'Centro Histórico', sincronizado = 'N' WHERE codigo = 1",
       "SELECT sincronizado = 'S' FROM " + kErp + "bairro WHERE codigo = 1",
       StoreHolds("SELECT COUNT(*) = 1 FROM " + kStore +
                  "taxa_entrega WHERE bairro = 1 AND CAST(nome AS BINARY) = CAST('Centro "
                  "Histórico' AS BINARY)")},
      {"fee of quadrant 3 raised", "select bairro.codigo",
       "UPDATE " + kErp + "quadrante SET taxa = 13.25, sincronizado = 'N' WHERE codigo = 3",
       "SELECT sincronizado = 'S' FROM " + kErp + "quadrante WHERE codigo = 3",
       StoreHolds("SELECT COUNT(*) > 0 AND SUM(taxa <> 13.25) = 0 FROM " + kStore +
                  "taxa_entrega WHERE quadrante = 3")},
      {"product 12 hidden from the web (through the price table's expression)", "select p.codigo",
       "UPDATE " + kErp +
           "produto SET mostrarnainternet = 'N', sincronizado = 'N' WHERE codigo = 12",
       "SELECT sincronizado = 'S' FROM " + kErp + "produto WHERE codigo = 12",
       StoreHolds("SELECT COUNT(*) > 0 AND SUM(mostrarnainternet <> 'N') = 0 FROM " + kStore +
                  "produtos WHERE codigo = 12")},
      {"product 11 moved to brand 5 (through the joins)", "select p.codigo",
       "UPDATE " + kErp + "produto SET marca = 5, sincronizado = 'N' WHERE codigo = 11",
       "SELECT sincronizado = 'S' FROM " + kErp + "produto WHERE codigo = 11",
       StoreHolds("SELECT COUNT(*) = 1 FROM " + kStore +
                  "produtos WHERE codigo = 11 AND marca = 5")},
      {"product 10 switched off", "select p.codigo",
       "UPDATE " + kErp + "produto SET ativo = 'N', sincronizado = 'N' WHERE codigo = 10",
       "SELECT sincronizado = 'S' FROM " + kErp + "produto WHERE codigo = 10",
       StoreHolds("SELECT COUNT(*) > 0 AND SUM(ativo <> 'N') = 0 FROM " + kStore +
                  "produtos WHERE codigo = 10")},
      // Values a product's rows take from other tables: the shop edits them and flags the
      // product "N" again, which it already is while its stage runs.
      {"brand 5 renamed, product 10 flagged again", "select p.codigo",
       "UPDATE " + kErp + "marca SET descricao = 'Importados Ltda' WHERE codigo = 5; UPDATE " +
           kErp + "produto SET sincronizado = 'N' WHERE codigo = 10",
       "SELECT sincronizado = 'S' FROM " + kErp + "produto WHERE codigo = 10",
       StoreHolds("SELECT COUNT(*) = 1 FROM " + kStore +
                  "produtos WHERE codigo = 10 AND marca = 5 AND nomemarca = 'Importados Ltda'")},
      {"group 1 renamed, product 11 flagged again", "select p.codigo",
       "UPDATE " + kErp + "grupo SET descricao = 'Bebidas geladas' WHERE codigo = 1; UPDATE " +
           kErp + "produto SET sincronizado = 'N' WHERE codigo = 11",
       "SELECT sincronizado = 'S' FROM " + kErp + "produto WHERE codigo = 11",
       StoreHolds("SELECT COUNT(*) > 0 AND SUM(descgrupo <> 'Bebidas geladas') = 0 FROM " + kStore +
                  "produtos WHERE codigo = 11")},
      {"product 13 given a service row, its model renamed", "select p.codigo",
       "INSERT INTO " + kErp + "produtoatendimento (produto, naocontrolanada) VALUES (13, 'S'); " +
           "UPDATE " + kErp + "modelo SET descricao = 'Brindes da casa' WHERE codigo = 3; " +
           "UPDATE " + kErp + "produto SET sincronizado = 'N' WHERE codigo = 13",
       "SELECT sincronizado = 'S' FROM " + kErp + "produto WHERE codigo = 13",
       StoreHolds("SELECT COUNT(*) > 0 AND SUM(naocontrolanada <> 'S' OR produto <> 13 OR "
                  "nomemodelo <> 'Brindes da casa') = 0 FROM " +
                  kStore + "produtos WHERE codigo = 13")},
      {"bytes of photo 2 replaced", "select * from fotos where sincronizado",
       "UPDATE " + kPhotos +
           "fotos SET foto = X'FFD8FFE000104A46494600', sincronizado = 'N' WHERE codigo = 2",
       "SELECT sincronizado = 'S' FROM " + kPhotos + "fotos WHERE codigo = 2",
       StoreHolds("SELECT COUNT(*) = 1 FROM " + kStore +
                  "fotos WHERE codigo = 2 AND foto = X'FFD8FFE000104A46494600'")},
      {"photo 3 described", "select * from fotos where sincronizado",
       "UPDATE " + kPhotos + "fotos SET descricao = 'Pizza', sincronizado = 'N' WHERE codigo = 3",
       "SELECT sincronizado = 'S' FROM " + kPhotos + "fotos WHERE codigo = 3",
       StoreHolds("SELECT COUNT(*) = 1 FROM " + kStore +
                  "fotos WHERE codigo = 3 AND descricao = 'Pizza'")},
      {"status of ERP order 901 changed", "select * from pedido where sincronizado = 0",
       "UPDATE " + kErp + "pedido SET status = 'ENTREGUE', sincronizado = 0 WHERE codigo = 901",
       "SELECT sincronizado = 1 FROM " + kErp + "pedido WHERE codigo = 901",
       StoreHolds("SELECT status = 'ENTREGUE' FROM " + kStore + "pedido WHERE codigo = 498")},
  };
}

std::vector<Edit> StoreEdits() {
  const std::string items =
      "SELECT COALESCE(GROUP_CONCAT(CONCAT_WS('|', produto, quantidade, valor) ORDER BY produto, "
      "quantidade, valor SEPARATOR ';'), '') FROM ";
  return {
      // The customer import does not change an ERP customer found again; its target is the
      // link both ways.
      {"phone of store user 102 changed", "select *\nfrom usuario",
       "UPDATE " + kStore +
           "usuario SET telefone = '19 97777-2222', sincronizado = 'N' "
           "WHERE codigo = 102",
       "SELECT sincronizado = 'S' FROM " + kStore + "usuario WHERE codigo = 102",
       SameOnBoth("SELECT cod FROM " + kStore + "usuario WHERE codigo = 102",
                  "SELECT GROUP_CONCAT(codigo) FROM " + kErp + "cliente WHERE id_internet = 102")},
      // An order found again keeps its ERP row; its items are replaced from the store.
      {"store order 502 given one more item", "select * from pedido where sincronizado = \"N\"",
       "UPDATE " + kStore + "pedido SET obs = 'mais um', sincronizado = 'N' WHERE codigo = 502; " +
           "INSERT INTO " + kStore +
           "items_pedido (pedido, produto, quantidade, valor, total) VALUES (502, 10, 1, 12.9, "
           "12.9)",
       "SELECT sincronizado = 'S' FROM " + kStore + "pedido WHERE codigo = 502",
       SameOnBoth(items + kStore + "items_pedido WHERE pedido = 502",
                  items + kErp + "items_pedido WHERE pedido = (SELECT codigo FROM " + kErp +
                      "pedido WHERE id_integracao = 502)")},
      // Items edited while their order is imported, the order row itself unchanged: the
      // store does so only before the order is marked.
      {"an item of store order 503 changed",
       "select * from items_pedido  where items_pedido.pedido = 503",
       "UPDATE " + kStore + "items_pedido i JOIN " + kStore +
           "pedido p ON p.codigo = i.pedido SET i.quantidade = 3, i.total = 136.5, "
           "i.sincronizado = 'N' WHERE i.pedido = 503 AND p.sincronizado = 'N'",
       "SELECT sincronizado = 'S' FROM " + kStore + "pedido WHERE codigo = 503",
       SameOnBoth(items + kStore + "items_pedido WHERE pedido = 503",
                  items + kErp + "items_pedido WHERE pedido = (SELECT codigo FROM " + kErp +
                      "pedido WHERE id_integracao = 503)")},
      {"an item added to store order 504",
       "select * from items_pedido  where items_pedido.pedido = 504",
       "INSERT INTO " + kStore +
           "items_pedido (pedido, produto, quantidade, valor, total, sincronizado) SELECT 504, "
           "10, 2, 9.9, 19.8, 'N' FROM " +
           kStore + "pedido WHERE codigo = 504 AND sincronizado = 'N'",
       "SELECT sincronizado = 'S' FROM " + kStore + "pedido WHERE codigo = 504",
       SameOnBoth(items + kStore + "items_pedido WHERE pedido = 504",
                  items + kErp + "items_pedido WHERE pedido = (SELECT codigo FROM " + kErp +
                      "pedido WHERE id_integracao = 504)")},
  };
}

class EditDuringCycleTest : public ProxiedCycleTest {
 protected:
  // `database`: the database of the edited rows, which names their server.
  void EveryStatement(const std::string& side, const std::string& figures_name,
                      const std::string& database, const std::vector<Edit>& edits,
                      const std::string& ini_lines = "") {
    WriteInis(ini_lines);
    AdminConnection& rows_server = admin_->Of(database);
    // Used by the proxy's thread only, while it holds a statement.
    AdminConnection editor(ServerOf(database), "");

    // The reference cycle, and where each edited row is read in it.
    data_->Reset();
    proxy_->Reset();
    ASSERT_EQ(Once(proxied_ini_), service::kExitOk) << Output();
    const auto [start_up, cycle] = CycleOf(proxy_->texts());
    std::vector<std::size_t> read_at;
    for (const Edit& edit : edits) {
      std::size_t k = 1;
      while (k <= cycle.size() && cycle[k - 1].rfind(edit.read, 0) != 0) ++k;
      ASSERT_LE(k, cycle.size()) << edit.what << ": no statement reads it";
      read_at.push_back(k);
    }

    std::size_t made = 0;
    int checks = 0;
    std::vector<std::string> violations;
    for (std::size_t k = 1; k <= cycle.size(); ++k) {
      const std::string label = side + ", edits at statement " + std::to_string(k) + ": ";
      const auto check = [&](bool ok, const std::string& what) {
        ++checks;
        if (!ok) violations.push_back(label + what);
      };
      data_->Reset();
      proxy_->Reset();
      std::atomic<bool> edited{false};
      // Rows already flagged as sent when edited: an edit the store makes only to a row not
      // received yet leaves them alone.
      std::vector<char> sent_before(edits.size(), 0);
      EditsBesideTheCycle editing;
      proxy_->SetStatementHook([&, at = start_up + k](std::uint64_t number, const std::string&) {
        if (number != at) return;
        editing.Start([&] {
          for (std::size_t e = 0; e < edits.size(); ++e) {
            sent_before[e] = editor.Value(edits[e].sent) == "1";
            editor.Exec(edits[e].sql);
          }
          edited = true;
        });
      });
      const int status = Once(proxied_ini_);
      proxy_->SetStatementHook(nullptr);
      for (const std::string& failure : editing.Join()) check(false, failure);
      check(status == service::kExitOk, "the cycle exits 0 (is " + std::to_string(status) + ")");
      check(edited, "the edits were made");
      if (edited) made += edits.size();

      for (std::size_t e = 0; e < edits.size(); ++e) {
        const Edit& edit = edits[e];
        const bool sent = rows_server.Value(edit.sent) == "1";
        if (read_at[e] < k && !sent_before[e]) {
          check(!sent, edit.what + ": read before the edit, not flagged as sent");
        }
        check(!sent || edit.in_target(*admin_),
              edit.what + ": flagged as sent only with its latest values in its target");
      }

      check(Once(direct_ini_) == service::kExitOk, "the clean cycle exits 0");
      check(PendingRows(*admin_) == 0, "nothing pending after one clean cycle");
      for (const Edit& edit : edits) {
        check(edit.in_target(*admin_), edit.what + ": its target holds it");
      }
      InvariantChecker invariants(*admin_, data_->orders_to_import());
      invariants.CheckAll();
      checks += invariants.checks();
      for (const std::string& violation : invariants.violations()) {
        violations.push_back(label + violation);
      }
    }

    WriteFigures("edit_during_cycle_" + figures_name,
                 "edit during cycle: " + side + ": " + std::to_string(cycle.size()) +
                     " statements, " + std::to_string(made) + " edits, " + std::to_string(checks) +
                     " invariant checks, " + std::to_string(violations.size()) + " violations");
    for (std::size_t i = 0; i < violations.size() && i < 60; ++i) ADD_FAILURE() << violations[i];
  }
};

TEST_F(EditDuringCycleTest, ErpRowsEditedAtEveryStatement) {
  EveryStatement("ERP side", "erp", kErpDatabase, ErpEdits());
}

// In batches, one transaction flags the products of a batch: an edit that lands while it
// runs must keep the edited product's flag "N" and no other's.
TEST_F(EditDuringCycleTest, ErpRowsEditedAtEveryStatementInBatches) {
  EveryStatement("ERP side, LOTE=7", "erp_batches", kErpDatabase, ErpEdits(), "LOTE=7\n");
}

TEST_F(EditDuringCycleTest, StoreRowsEditedAtEveryStatement) {
  EveryStatement("store side", "store", kStoreDatabase, StoreEdits());
}

}  // namespace
}  // namespace quendrel::testing
