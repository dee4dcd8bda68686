// Generated work: from the reference scenario, each run edits random columns of random rows
// of every table a stage reads, on both sides, at random statements of a cycle, and
// refuses random rows' writes and marks through triggers; then the refusals are lifted and
// two quiet cycles run. The store must then hold what tests/invariants.h computes from the
// ERP, every store order's items in its ERP order, and an ERP edit to an imported order
// must survive. Seeded (QUENDREL_GENERATED_SEED), with LOTE 1, 7 and 500 on the same
// seeds, so that the settings can be compared on the same work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "service/host.h"
#include "tests/proxied_cycle.h"

namespace quendrel::testing {
namespace {

constexpr int kRunsPerSetting = 10;
constexpr int kEditMoments = 4;  // statements of the cycle at which edits are made

// One edit as the shop or the store makes it: the new values and the row flagged again.
struct Edit {
  bool store;  // on the store's server, else on the ERP's
  std::string sql;
};

// A random edit of a random row of one of the tables the stages read; `n` picks values.
Edit RandomEdit(std::mt19937& random) {
  const int n = static_cast<int>(random() % 1000);
  const std::string value = "'g" + std::to_string(n) + "'";
  const std::string product = std::to_string(10 + random() % 4);  // products 10 to 13
  const std::string flag_products = "UPDATE " + kErp + "produto SET sincronizado = 'N'";
  switch (random() % 12) {
    case 0:
      return {false, "UPDATE " + kErp + "marca SET descricao = " + value +
                         " WHERE codigo = " + (random() % 2 ? "1" : "5") + "; " + flag_products};
    case 1:
      return {false, "UPDATE " + kErp + "modelo SET descricao = " + value + " WHERE codigo = " +
                         std::to_string(1 + random() % 3) + "; " + flag_products};
    case 2:
      return {false, "UPDATE " + kErp + "grupo SET descricao = " + value + "; " + flag_products};
    case 3:
      return {false, "UPDATE " + kErp + "subgrupo SET descricao = " + value + "; " + flag_products};
    case 4:
      return {false, "UPDATE " + kErp +
                         "tabela_preco SET ativa = IF(ativa = 'S', 'N', 'S') "
                         "WHERE codigo = " +
                         std::to_string(1 + random() % 3) + "; " + flag_products};
    case 5:
      return {false, "INSERT INTO " + kErp +
                         "produtoatendimento (produto, naocontrolanada) "
                         "SELECT " +
                         product + ", 'S' FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM " + kErp +
                         "produtoatendimento WHERE produto = " + product + "); UPDATE " + kErp +
                         "produtoatendimento SET naocontrolanada = IF(naocontrolanada = 'S', "
                         "'N', 'S') WHERE produto = " +
                         product + "; " + flag_products + " WHERE codigo = " + product};
    case 6:
      return {false, "UPDATE " + kErp + "items_tabela SET valor = " + std::to_string(n) +
                         ".5, sincronizado = 'N' WHERE produto = " + product};
    case 7:
      return {false, "UPDATE " + kErp + "produto SET nome = " + value +
                         ", ativo = IF(ativo = "
                         "'S', 'N', 'S'), "
                         "sincronizado = 'N' "
                         "WHERE codigo = " +
                         product};
    case 8:
      return {false,
              "UPDATE " + kErp + "quadrante SET taxa = " + std::to_string(n % 50) +
                  ".25, sincronizado = 'N' WHERE codigo = " + std::to_string(1 + random() % 3)};
    case 9:
      return {false, "UPDATE " + kPhotos + "fotos SET descricao = " + value +
                         ", sincronizado = 'N' WHERE codigo = " + std::to_string(1 + random() % 3)};
    case 10: {
      // Items of an order not received yet, as the store lets its customer change them.
      const std::string order = std::to_string(500 + random() % 8);
      return {true, "UPDATE " + kStore + "items_pedido i JOIN " + kStore +
                        "pedido p ON p.codigo = i.pedido SET i.quantidade = i.quantidade + 1 "
                        "WHERE p.codigo = " +
                        order + " AND p.sincronizado = 'N'; INSERT INTO " + kStore +
                        "items_pedido (pedido, produto, quantidade, valor, total, sincronizado) "
                        "SELECT codigo, 11, 1, 6.5, 6.5, 'N' FROM " +
                        kStore + "pedido WHERE codigo = " + order + " AND sincronizado = 'N'"};
    }
    default:
      return {true,
              "UPDATE " + kStore + "usuario SET telefone = " + value +
                  ", sincronizado = 'N' WHERE codigo = " + std::to_string(100 + random() % 7)};
  }
}

// A trigger that refuses one random row for its own data, and the statement that lifts it.
struct Refusal {
  bool store;
  std::string create, drop;
};

Refusal RandomRefusal(std::mt19937& random) {
  if (random() % 2 == 0) {
    const std::string user = std::to_string(100 + random() % 7);
    return {false,
            "CREATE TRIGGER " + kErp + "gerado_recusa BEFORE INSERT ON " + kErp +
                "cliente FOR EACH ROW IF NEW.id_internet = " + user +
                " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado'; END IF",
            "DROP TRIGGER IF EXISTS " + kErp + "gerado_recusa"};
  }
  const std::string order = std::to_string(500 + random() % 8);
  return {true,
          "CREATE TRIGGER " + kStore + "gerado_recusa BEFORE UPDATE ON " + kStore +
              "pedido FOR EACH ROW IF NEW.sincronizado = 'S' AND OLD.sincronizado = 'N' AND "
              "OLD.codigo = " +
              order + " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado'; END IF",
          "DROP TRIGGER IF EXISTS " + kStore + "gerado_recusa"};
}

class GeneratedWorkTest : public ProxiedCycleTest {};

TEST_F(GeneratedWorkTest, RandomEditsAndRefusalsEndAsTheErpImpliesWithEveryBatchSize) {
  const char* seed_text = std::getenv("QUENDREL_GENERATED_SEED");
  const unsigned seed = seed_text != nullptr ? static_cast<unsigned>(std::stoul(seed_text)) : 2026;
  AdminConnection erp_editor(TestServer(), "");
  AdminConnection store_editor(StoreServer(), "");
  int runs = 0, edits = 0, refusals = 0, checks = 0;
  std::vector<std::string> lost;
  // The store's catalogue and orders at the end of each run, by run, for each setting.
  std::map<int, std::map<int, std::string>> ends;
  for (const int lote : {1, 7, 500}) {
    WriteInis("LOTE=" + std::to_string(lote) + "\n");
    // The statements of a quiet cycle with this setting, where the edits are placed.
    data_->Reset();
    proxy_->Reset();
    ASSERT_EQ(Once(proxied_ini_), service::kExitOk) << Output();
    const auto [start_up, cycle] = CycleOf(proxy_->texts());
    for (int run = 0; run < kRunsPerSetting; ++run) {
      const std::string label =
          "LOTE=" + std::to_string(lote) + ", run " + std::to_string(run) + ": ";
      std::mt19937 random(seed + static_cast<unsigned>(run));
      data_->Reset();
      proxy_->Reset();
      ++runs;

      const Refusal refusal = RandomRefusal(random);
      (refusal.store ? store_editor : erp_editor).Exec(refusal.drop);
      (refusal.store ? store_editor : erp_editor).Exec(refusal.create);
      ++refusals;
      std::map<std::uint64_t, std::vector<Edit>> planned;
      // The same edits in the same order for every setting, at the same places of its own
      // cycle (as a share of its length).
      std::vector<double> places;
      for (int moment = 0; moment < kEditMoments; ++moment) {
        places.push_back(std::uniform_real_distribution<double>(0, 1)(random));
      }
      std::sort(places.begin(), places.end());
      for (const double place : places) {
        std::vector<Edit>& at =
            planned[start_up + 1 +
                    static_cast<std::uint64_t>(place * static_cast<double>(cycle.size() - 1))];
        for (int e = 0; e < 3; ++e) at.push_back(RandomEdit(random));
      }
      // The edits of a moment run on connections of their own: several may wait at once.
      std::set<std::uint64_t> done;
      EditsBesideTheCycle editing;
      proxy_->SetStatementHook([&](std::uint64_t number, const std::string&) {
        const auto it = planned.find(number);
        if (it == planned.end()) return;
        done.insert(number);
        edits += static_cast<int>(it->second.size());
        editing.Start([at = it->second] {
          AdminConnection erp_side(TestServer(), ""), store_side(StoreServer(), "");
          for (const Edit& edit : at) (edit.store ? store_side : erp_side).Exec(edit.sql);
        });
      });
      const int status = Once(proxied_ini_);
      proxy_->SetStatementHook(nullptr);
      for (const std::string& failure : editing.Join()) lost.push_back(label + failure);
      if (status == -1) lost.push_back(label + "the cycle hung: " + Output(300));
      // Moments past the end of this cycle: made after it, as edits between cycles.
      for (const auto& [number, at] : planned) {
        if (done.count(number) != 0) continue;
        for (const Edit& edit : at) (edit.store ? store_editor : erp_editor).Exec(edit.sql);
        edits += static_cast<int>(at.size());
      }

      (refusal.store ? store_editor : erp_editor).Exec(refusal.drop);
      for (int quiet = 0; quiet < 2; ++quiet) {
        if (Once(direct_ini_) != service::kExitOk) {
          lost.push_back(label + "quiet cycle " + std::to_string(quiet + 1) +
                         " did not exit 0: " + Output(300));
        }
      }
      InvariantChecker invariants(*admin_, data_->orders_to_import());
      invariants.CheckAll();
      invariants.Check(PendingRows(*admin_) == 0, "nothing pending after two quiet cycles");

      // An ERP edit to an imported order survives the cycles after it.
      admin_->internal.Exec("UPDATE " + kErp +
                            "items_pedido SET quantidade = 77 WHERE pedido = (SELECT codigo FROM " +
                            kErp + "pedido WHERE id_integracao = 500)");
      invariants.Check(Once(direct_ini_) == service::kExitOk, "a cycle after the ERP edit exits 0");
      invariants.Check(admin_->internal.Count("SELECT COUNT(*) FROM " + kErp +
                                              "items_pedido WHERE quantidade = 77") > 0,
                       "the ERP edit to imported order 500 is not undone");
      checks += invariants.checks();
      for (const std::string& violation : invariants.violations()) {
        lost.push_back(label + violation);
      }
      // What the ERP's edits imply, whenever they were made; the store's own edits of
      // items depend on the moment and are checked by the invariants above.
      ends[run][lote] = admin_->store.Value(
          "SELECT CONCAT_WS('/', (SELECT GROUP_CONCAT(CONCAT_WS('|', codigo, marca, nome, "
          "nomemarca, nomemodelo, descgrupo, descsubgrupo, valor1, ativo, mostrarnainternet, "
          "produto, naocontrolanada) ORDER BY codigo, marca) FROM " +
          kStore +
          "produtos), (SELECT GROUP_CONCAT(CONCAT_WS('|', bairro, taxa) ORDER BY bairro) FROM " +
          kStore +
          "taxa_entrega), (SELECT GROUP_CONCAT(CONCAT_WS('|', codigo, descricao) ORDER "
          "BY codigo) FROM " +
          kStore + "fotos))");
    }
  }
  int differ = 0;
  for (const auto& [run, by_lote] : ends) {
    for (const auto& [lote, end] : by_lote) {
      if (end != by_lote.at(1)) {
        ++differ;
        ADD_FAILURE() << "run " << run << ": LOTE=" << lote << " ends otherwise than LOTE=1";
      }
    }
  }
  WriteFigures("generated", "generated: " + std::to_string(runs) + " runs, " +
                                std::to_string(edits) + " edits, " + std::to_string(refusals) +
                                " refusals, " + std::to_string(checks) + " checks, " +
                                std::to_string(lost.size()) + " lost, " + std::to_string(differ) +
                                " differ between LOTE");
  for (std::size_t i = 0; i < lost.size() && i < 40; ++i) ADD_FAILURE() << lost[i];
}

}  // namespace
}  // namespace quendrel::testing
