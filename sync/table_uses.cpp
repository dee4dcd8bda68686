/*
 * Builds the list /CHECK prepares: one TableUse per statement a stage runs, each tagged with its
 * database, privilege and tables. Select, Insert, Update and Delete compose generic statements
 * with "?" markers from a table and its columns. Statement wraps a stage's own SQL text. Upserted
 * adds the read, insert and update a store table needs. TableUses walks the stages in cycle order,
 * and only the cost price entry depends on the configuration.
 */
#include "sync/table_uses.h"

#include "db/sql_params.h"
#include "sync/produtos.h"
#include "sync/statements.h"

namespace quendrel::sync {
namespace {

// Appends after_each to every column and puts between only between two columns, so {"a","b"} with
// " = ?" and " and " gives "a = ? and b = ?"; an empty list gives "".
std::string Joined(const std::vector<std::string_view>& columns, std::string_view after_each,
                   std::string_view between) {
  std::string text;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) text += between;
    text += columns[i];
    text += after_each;
  }
  return text;
}

// A stage's own statement; its :name markers become NULL, which prepares as any value would.
TableUse Statement(Side side, Privilege privilege, std::vector<std::string> tables,
                   std::string_view sql) {
  return {side, privilege, std::move(tables),
          db::SqlText(std::string(sql)).Render([](std::string&, std::string_view) {})};
}

TableUse Select(Side side, std::string_view table, const std::vector<std::string_view>& columns) {
  return {side,
          Privilege::kSelect,
          {std::string(table)},
          "select " + Joined(columns, "", ", ") + " from " + std::string(table)};
}

TableUse Insert(Side side, std::string_view table, const std::vector<std::string_view>& columns) {
  // One "?" per column, so {"a","b"} on t reads "insert into t (a, b) values (?, ?)".
  const std::vector<std::string_view> markers(columns.size(), "?");
  return {side,
          Privilege::kInsert,
          {std::string(table)},
          "insert into " + std::string(table) + " (" + Joined(columns, "", ", ") + ") values (" +
              Joined(markers, "", ", ") + ")"};
}

// The keys go only into the where clause and the columns only into set, so ("t", {"codigo"},
// {"sincronizado"}) gives "update t set sincronizado = ? where codigo = ?".
TableUse Update(Side side, std::string_view table, const std::vector<std::string_view>& keys,
                const std::vector<std::string_view>& columns) {
  return {side,
          Privilege::kUpdate,
          {std::string(table)},
          "update " + std::string(table) + " set " + Joined(columns, " = ?", ", ") + " where " +
              Joined(keys, " = ?", " and ")};
}

TableUse Delete(Side side, std::string_view table, std::string_view key) {
  return {side,
          Privilege::kDelete,
          {std::string(table)},
          "delete from " + std::string(table) + " where " + std::string(key) + " = ?"};
}

// A store table the send stages upsert by key: read, added to and updated.
void Upserted(std::vector<TableUse>& uses, std::string_view table,
              const std::vector<std::string_view>& keys,
              const std::vector<std::string_view>& columns) {
  // The read and the insert cover the keys and the columns together; the update finds the row by
  // the keys and sets only the other columns.
  std::vector<std::string_view> all = keys;
  all.insert(all.end(), columns.begin(), columns.end());
  uses.push_back(Select(Side::kStore, table, all));
  uses.push_back(Insert(Side::kStore, table, all));
  uses.push_back(Update(Side::kStore, table, keys, columns));
}

}  // namespace

std::string_view NameOf(Privilege privilege) {
  switch (privilege) {
    case Privilege::kSelect:
      return "SELECT";
    case Privilege::kInsert:
      return "INSERT";
    case Privilege::kUpdate:
      return "UPDATE";
    case Privilege::kDelete:
      return "DELETE";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

std::vector<TableUse> TableUses(const Configuracao& c) {
  constexpr Side kErp = Side::kErp, kStore = Side::kStore;
  std::vector<TableUse> uses;

  // The event log, from start-up on.
  uses.push_back(Select(kErp, "log_monitor", {"data", "hora", "monitor", "descricao"}));
  uses.push_back(Insert(kErp, "log_monitor", {"data", "hora", "monitor", "descricao"}));

  // Store settings.
  uses.push_back(
      Statement(kErp, Privilege::kSelect, {"parametros", "parametros_producao"}, kParametrosSql));
  // Column names as the store's parametros table has them, not the ERP columns that kParametrosSql
  // reads.
  const std::vector<std::string_view> parametros = {"fantasia",
                                                    "forma_dinheiro",
                                                    "forma_cartao",
                                                    "forma_online",
                                                    "empresa",
                                                    "horario_atendimento_inicial",
                                                    "horario_atendimento_final",
                                                    "ematendimento",
                                                    "bloqueiapagmentoonline",
                                                    "marca_pizza",
                                                    "valorminimoparcela",
                                                    "maximoparcela"};
  // Added when the store has no row for it yet.
  Upserted(uses, "parametros", {"codigo"}, parametros);

  // Delivery fees.
  uses.push_back(Statement(kErp, Privilege::kSelect, {"bairro", "quadrante"}, kTaxaEntregaSql));
  // After each sent row the stage flags the ERP bairro and quadrante rows by their codigo.
  uses.push_back(Update(kErp, "bairro", {"codigo"}, {"sincronizado"}));
  uses.push_back(Update(kErp, "quadrante", {"codigo"}, {"sincronizado"}));
  Upserted(uses, "taxa_entrega", {"bairro"}, {"nome", "quadrante", "taxa"});

  // Products.
  uses.push_back(Statement(kErp, Privilege::kSelect,
                           {"produto", "tabela_preco", "items_tabela", "produtoatendimento",
                            "marca", "modelo", "grupo", "subgrupo"},
                           kProdutoLinhas));
  // The store's product columns come from kProdutoMapping, so a column added to the mapping is
  // checked too. Its codigo and marca are left out here because they are the upsert keys.
  uses.push_back(Update(kErp, "produto", {"codigo"}, {"sincronizado"}));
  std::vector<std::string_view> produto;
  for (const Mapping& mapping : kProdutoMapping) {
    const std::string_view column = mapping.external;
    if (column != "codigo" && column != "marca") produto.push_back(column);
  }
  Upserted(uses, "produtos", {"codigo", "marca"}, produto);

  // Photos.
  uses.push_back(Select(Side::kPhotos, "fotos", {"codigo", "foto", "sincronizado"}));
  // The flag lives in the photos database, which is a separate Side from the ERP.
  uses.push_back(Update(Side::kPhotos, "fotos", {"codigo"}, {"sincronizado"}));
  // The other columns go by name to those the store's table has.
  Upserted(uses, "fotos", {"codigo"}, {"foto"});

  // Customers.
  uses.push_back(Select(kStore, "usuario",
                        {"codigo", "nome", "tipo", "cpf", "cnpj", "email", "telefone", "nascimento",
                         "data", "sincronizado", "cod", "ultima_atualizacao"}));
  // The store's own user rows are flagged and stamped by codigo once the ERP has them.
  uses.push_back(
      Update(kStore, "usuario", {"codigo"}, {"sincronizado", "ultima_atualizacao", "cod"}));
  uses.push_back(Select(kErp, "cliente", {"codigo", "id_internet", "cpf", "cnpj", "opcao"}));
  uses.push_back(Statement(kErp, Privilege::kInsert, {"cliente"}, kInsereCliente));
  uses.push_back(Update(kErp, "cliente", {"codigo"}, {"id_internet", "observacao"}));

  // Orders, their items and installments; an order whose items fail is removed again.
  uses.push_back(Select(kStore, "pedido",
                        {"codigo", "cliente", "total", "taxaentrega", "sincronizado",
                         "ultima_atualizacao", "status"}));
  uses.push_back(
      Update(kStore, "pedido", {"codigo"}, {"sincronizado", "ultima_atualizacao", "status"}));
  uses.push_back(Select(kStore, "items_pedido",
                        {"codigo", "pedido", "produto", "observacoes", "sincronizado"}));
  uses.push_back(
      Update(kStore, "items_pedido", {"codigo"}, {"sincronizado", "ultima_atualizacao"}));
  uses.push_back(
      Select(kErp, "pedido",
             {"codigo", "condicao", "soma", "data", "id_integracao", "status", "sincronizado"}));
  uses.push_back(Insert(kErp, "pedido",
                        {"id_integracao", "tipomovimento", "setor", "empresa", "historico",
                         "cliente", "tabela_preco", "soma"}));
  uses.push_back(Update(kErp, "pedido", {"codigo"}, {"sincronizado"}));
  // The ERP order is removed by its id_integracao, the store order's code, not by the ERP's own
  // codigo.
  uses.push_back(Delete(kErp, "pedido", "id_integracao"));
  uses.push_back(Select(kErp, "items_pedido", {"pedido"}));
  uses.push_back(Insert(kErp, "items_pedido", {"pedido", "produto", "obs", "custo"}));
  // Items and installments are removed by the order they belong to.
  uses.push_back(Delete(kErp, "items_pedido", "pedido"));
  // Passing "?" as the product makes the cost query end in "produto = ?", so it prepares as a
  // parameter would. The tables follow the same test as CustoSql: _tabelacusto 3 needs
  // items_tabela, while 0 needs est_items and est_mov.
  uses.push_back(Statement(kErp, Privilege::kSelect,
                           c._tabelacusto >= 1 ? std::vector<std::string>{"items_tabela"}
                                               : std::vector<std::string>{"est_items", "est_mov"},
                           CustoSql(c._tabelacusto, c._empresa, "?")));
  // Read to work out installment due dates from the order's payment condition.
  uses.push_back(Select(kErp, "items_condicao", {"condicao", "ordem", "periodo"}));
  uses.push_back(Select(kErp, "parcelas_pedido", {"pedido", "parcela", "valor", "vencimento"}));
  uses.push_back(Insert(kErp, "parcelas_pedido", {"pedido", "parcela", "valor", "vencimento"}));
  uses.push_back(Delete(kErp, "parcelas_pedido", "pedido"));
  return uses;
}

}  // namespace quendrel::sync
