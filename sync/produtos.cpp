// Stage 3 of the cycle: the product catalogue with its prices, one store row per product
// and price table brand, for every product or price row not sent yet.
#include "sync/produtos.h"

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "db/datetime.h"
#include "db/error.h"
#include "sync/Dados.h"
#include "sync/batches.h"
#include "sync/sent_rows.h"
#include "sync/statements.h"

namespace quendrel {
namespace {

// The store rows of the products of a batch: for one product and brand exactly its row,
// for several every brand of those products (the key finds each row among them).
std::string LeituraProdutos(const std::vector<sync::Key>& chaves) {
  std::string sql = "select *\nfrom produtos\nwhere codigo " + sync::FirstColumnMatches(chaves);
  if (chaves.size() == 1) sql += "\nand marca = " + std::to_string(chaves[0][1]);
  return sql;
}

using sync::As;
using sync::Mapping;

// A product whose every row went to the store: its rows, and its own row as read.
struct ProdutoEnviado {
  std::int64_t codigo;
  std::vector<std::uint64_t> linhas;
  std::string como_lido;
};

// Sets the flags of products sent, each only while it still holds what was sent (see
// FlagIfStillAsSent). All of them in one transaction when none changed meanwhile; else
// each on its own, so that one edited product keeps only its own flag "N" and a flag that
// fails is the one its error names. `releitura` reads them again.
void MarcaEnviados(db::Query& releitura, db::Query& qproduto,
                   const std::vector<ProdutoEnviado>& enviados) {
  const auto marca = [&](const std::vector<ProdutoEnviado>& produtos) {
    std::vector<std::int64_t> codigos;
    sync::SentRows sent{.source = qproduto, .rows = {}, .read_again = {}};
    for (const ProdutoEnviado& produto : produtos) {
      codigos.push_back(produto.codigo);
      sent.rows.insert(sent.rows.end(), produto.linhas.begin(), produto.linhas.end());
    }
    sent.read_again = sync::ProdutoSqlDe(codigos);
    std::string update = "update produto set sincronizado = \"S\" where codigo " +
                         sync::MatchesAny(codigos) + " and ";
    if (produtos.size() == 1) {
      update += produtos[0].como_lido;
    } else {
      // Each row checked against its own product's condition only.
      update += "case codigo";
      for (const ProdutoEnviado& produto : produtos) {
        update += " when ";
        update += std::to_string(produto.codigo);
        update += " then ";
        update += produto.como_lido;
      }
      update += " end";
    }
    return sync::FlagIfStillAsSent(releitura, update, produtos.size(), sent);
  };
  if (enviados.size() > 1) {
    try {
      if (marca(enviados)) return;
    } catch (const db::Error& error) {
      if (error.connection_lost()) {
        qproduto.MoveTo(enviados.front().linhas.back());
        throw;
      }
      // Each on its own finds the product whose flag fails, and names it.
    }
  }
  for (const ProdutoEnviado& produto : enviados) {
    try {
      marca({produto});
    } catch (...) {
      qproduto.MoveTo(produto.linhas.back());  // the stage's error row names this product
      throw;
    }
  }
}

// The fields of one store column and of its source, found once: a product has many
// columns, and a search by name for each of them on every row is much of the stage's own
// work.
struct Coluna {
  const Mapping* mapping;
  db::Field* origem;  // null for a column written with the time of sending
  db::Field* destino;
};

std::vector<Coluna> Origens(db::Query& source) {
  std::vector<Coluna> colunas;
  for (const Mapping& mapping : sync::kProdutoMapping) {
    colunas.push_back(
        {.mapping = &mapping,
         .origem = mapping.as == As::kNow ? nullptr : &source.FieldByName(mapping.internal),
         .destino = nullptr});
  }
  return colunas;
}

void Destinos(std::vector<Coluna>& colunas, db::Query& target) {
  for (Coluna& coluna : colunas) coluna.destino = &target.FieldByName(coluna.mapping->external);
}

void Write(const Coluna& coluna) {
  db::Field& to = *coluna.destino;
  switch (coluna.mapping->as) {
    case As::kInteger:
      to.SetInteger(coluna.origem->AsInteger());
      break;
    case As::kText:
      to.SetString(coluna.origem->AsString());
      break;
    case As::kFloat:
      to.SetFloat(coluna.origem->AsFloat());
      break;
    case As::kNow:
      to.SetDateTime(db::Now());
      break;
  }
}

}  // namespace

sync::Outcome TcadQuendrel::EnviaProdutos() {
  try {
    qproduto.Close();
    qproduto.SetSQL(sync::ProdutoSql(produtos_a_partir_de_));
    qproduto.Open();
    metricas.Read(sync::Stage::kProdutos, qproduto.RecordCount());
    db::Field& codigo_produto = qproduto.FieldByName("codigo");
    db::Field& marca = qproduto.FieldByName("marca");
    std::vector<Coluna> colunas = Origens(qproduto);
    // A product's flag covers all its rows (one per price table brand), so it is set
    // only after the last of them: when an earlier row fails, the product stays "N" and
    // all its rows travel again in the next cycle.
    // The rows of a product are adjacent (the query orders by product): its first row, and
    // how many of its rows are still to send.
    std::map<std::int32_t, std::uint64_t> primeira;
    std::map<std::int32_t, std::size_t> restantes;
    for (qproduto.First(); !qproduto.Eof(); qproduto.Next()) {
      const std::int32_t codigo = codigo_produto.AsInteger();
      primeira.try_emplace(codigo, qproduto.RecNo());
      ++restantes[codigo];
    }
    // The products whose last row went in the batch being sent.
    std::vector<ProdutoEnviado> enviados;
    db::Query releitura(con);
    qproduto.First();
    const std::uint64_t adiadas = sync::SendInBatches(
        {.source = qproduto,
         .target = qprodutoext,
         .key =
             [&] {
               return sync::Key{codigo_produto.AsInteger(), marca.AsInteger()};
             },
         .key_columns = {"codigo", "marca"},
         .read = LeituraProdutos,
         .fill =
             [&] {
               for (const Coluna& coluna : colunas) Write(coluna);
             },
         .target_opened = [&] { Destinos(colunas, qprodutoext); },
         .after =
             [&] {
               const std::int32_t codigo = codigo_produto.AsInteger();
               if (--restantes[codigo] == 0) {
                 std::vector<std::uint64_t> linhas;
                 for (std::uint64_t linha = primeira[codigo]; linha <= qproduto.RecNo(); ++linha)
                   linhas.push_back(linha);
                 enviados.push_back({.codigo = codigo,
                                     .linhas = std::move(linhas),
                                     .como_lido = qproduto.StillAsRead("produto")});
               }
               metricas.Moved(sync::Stage::kProdutos);
             },
         // Only while the product row, and every value its rows took from other tables,
         // still hold what was sent: an edit made meanwhile keeps it "N", and the product
         // travels in the next cycle.
         .after_batch =
             [&] {
               MarcaEnviados(releitura, qproduto, enviados);
               enviados.clear();
             },
         .each_row = [this] { ProcessaMensagens(); },
         .time_is_up = [this] { return TempoEsgotado(sync::Stage::kProdutos); }},
        static_cast<std::size_t>(configuracao_.lote));
    produtos_a_partir_de_ = adiadas > 0 ? codigo_produto.AsLargeInt() : 0;
    AdiaParaProximoCiclo(sync::Stage::kProdutos, adiadas);
    qproduto.Close();
    ContaReenvios(sync::Stage::kProdutos);
  } catch (const std::exception& error) {
    const std::string codigo = qproduto.Active() ? qproduto.FieldByName("codigo").AsString() : "";
    GravaFalha(sync::Stage::kProdutos, codigo + ". Erro: " + error.what());
    con_externo.Disconnect();
    return sync::Outcome::kFailed;
  }
  return sync::Outcome::kDone;
}

}  // namespace quendrel
