// Installment generation: an order's amount split over its payment condition.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/error.h"
#include "tests/service_fixture.h"

namespace quendrel::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Tests geraparcelapedido, which reads a condition's items_condicao rows in ordem order and writes
// one parcelas_pedido row per item, splitting valor equally without rounding the remainder. The
// first due date is the order date plus the first row's periodo. Each later date adds the previous
// row's periodo to the previous due date. A condition without rows gives one installment due
// today, and valor 0 gives none. Each case uses its own condicao and pedido, so rows from
// different cases never mix.
db::DateTime TenthOfMarch() { return db::EncodeDateTime({2024, 3, 10}); }

class ParcelasTest : public ServiceTest {};

TEST_F(ParcelasTest, SplitsTheAmountOverTheConditionRows) {
  struct Case {
    std::string label;
    std::vector<std::pair<int, std::string>> condition;  // ordem, periodo
    db::DateTime data;
    double valor;
    Rows expected;  // parcela, valor, vencimento; "today" stands for the current date
  };
  // Worked case 30, 60, 90 from 10 March: +30 gives 9 April, +30 from row 1 gives 9 May, +60 from
  // row 2 gives 8 July. The last row's 90 is never used.
  const Case cases[] = {
      {"periods 30, 30, 30",
       {{1, "30"}, {2, "30"}, {3, "30"}},
       TenthOfMarch(),
       300,
       {{"1", "100.00", "2024-04-09"},
        {"2", "100.00", "2024-05-09"},
        {"3", "100.00", "2024-06-08"}}},
      {"periods 30, 60, 90: each gap is the period of the row before",
       {{1, "30"}, {2, "60"}, {3, "90"}},
       TenthOfMarch(),
       300,
       {{"1", "100.00", "2024-04-09"},
        {"2", "100.00", "2024-05-09"},
        {"3", "100.00", "2024-07-08"}}},
      {"condition without rows", {}, TenthOfMarch(), 300, {{"1", "300.00", "today"}}},
      {"valor 0 writes nothing", {{1, "30"}}, TenthOfMarch(), 0, {}},
      {"one row", {{1, "15"}}, TenthOfMarch(), 80, {{"1", "80.00", "2024-03-25"}}},
      {"100 over three rows, unrounded",
       {{1, "10"}, {2, "10"}, {3, "10"}},
       TenthOfMarch(),
       100,
       {{"1", "33.33", "2024-03-20"}, {"2", "33.33", "2024-03-30"}, {"3", "33.33", "2024-04-09"}}},
      {"NULL periodo reads as 0",
       {{1, "NULL"}, {2, "30"}},
       TenthOfMarch(),
       50,
       {{"1", "25.00", "2024-03-10"}, {"2", "25.00", "2024-03-10"}}},
      {"order date with a time of day",
       {{1, "30"}, {2, "30"}},
       db::EncodeDateTime({2024, 3, 10, 18, 45}),
       60,
       {{"1", "30.00", "2024-04-09"}, {"2", "30.00", "2024-05-09"}}},
      {"negative amount",
       {{1, "30"}, {2, "30"}},
       TenthOfMarch(),
       -90,
       {{"1", "-45.00", "2024-04-09"}, {"2", "-45.00", "2024-05-09"}}},
      {"rows come in ordem order",
       {{2, "60"}, {1, "5"}},
       TenthOfMarch(),
       20,
       {{"1", "10.00", "2024-03-15"}, {"2", "10.00", "2024-03-20"}}},
  };
  const std::string today = erp().Value("SELECT CURRENT_DATE");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The 100 and 500 offsets give each case a distinct condition and order.
    const auto condicao = static_cast<std::int32_t>(100 + i);
    const auto pedido = static_cast<std::int32_t>(500 + i);
    // periodo is pasted unquoted, so the text NULL stores an SQL NULL, which the code reads as 0.
    for (const auto& [ordem, periodo] : c.condition) {
      erp().Exec("INSERT INTO items_condicao (condicao, ordem, periodo) VALUES (" +
                 std::to_string(condicao) + ", " + std::to_string(ordem) + ", " + periodo + ")");
    }

    service->geraparcelapedido(pedido, condicao, c.data, c.valor);

    // today comes from the ERP server's CURRENT_DATE, so the no-rows case matches the database's
    // date rather than the test machine's.
    Rows expected = c.expected;
    for (auto& row : expected) {
      if (row[2] == "today") row[2] = today;
    }
    EXPECT_EQ(erp().Rows("SELECT parcela, valor, vencimento FROM parcelas_pedido WHERE pedido = " +
                         std::to_string(pedido) + " ORDER BY parcela"),
              expected)
        << c.label;
  }
  // Across the rows of every case, dia and empresa stay NULL and valor2 stays 0.00.
  EXPECT_EQ(erp().Rows("SELECT DISTINCT dia, empresa, valor2 FROM parcelas_pedido"),
            (Rows{{"<NULL>", "<NULL>", "0.00"}}))
      << "columns not set take their defaults";
}

TEST_F(ParcelasTest, InstallmentAlreadyStoredMakesTheNewOneFail) {
  erp().Exec("INSERT INTO parcelas_pedido (pedido, parcela, valor) VALUES (7, 1, 5)");

  // Order 7 already has parcela 1. Generating installment 1 again for it throws db::Error out of
  // geraparcelapedido, and the stored 5.00 row is left as it was.
  EXPECT_THROW(service->geraparcelapedido(7, 1, TenthOfMarch(), 300), db::Error);

  EXPECT_EQ(erp().Rows("SELECT parcela, valor FROM parcelas_pedido WHERE pedido = 7"),
            (Rows{{"1", "5.00"}}));
}

}  // namespace
}  // namespace quendrel::testing
