// Customers: users who registered on the store, none known to the ERP yet, most with a
// CPF and some companies with a CNPJ. Each becomes a new ERP customer.
#include <algorithm>

#include "bench/stage.h"
#include "bench/stage_sql.h"
#include "db/datetime.h"
#include "db/sql_params.h"
#include "text/acentos.h"

namespace quendrel::bench {
namespace {

constexpr const char* kPending = "select *\nfrom usuario\nwhere sincronizado = 'N'";

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

class Customers final : public Stage {
 public:
  explicit Customers(std::size_t rows) : rows_(rows) {}

  std::string Name() const override { return "customers"; }
  std::size_t Rows() const override { return rows_; }
  std::uint64_t MetadataReads() const override { return 1; }

  void Setup(Env& env) override {
    FreshDatabases(env);
    RawConnection store(env.server, kStore, true);
    Generator gen(17);
    static const char* const kFirst[] = {"João", "Maria",   "José",   "Ana",       "Conceição",
                                         "Luís", "Antônio", "Fátima", "Sebastião", "Lúcia"};
    static const char* const kLast[] = {"da Silva", "Gonçalves", "Conceição", "Araújo",
                                        "D'Ávila",  "Simões",    "Magalhães", "Brandão"};
    std::vector<std::string> tuples;
    for (std::size_t u = 1; u <= rows_; ++u) {
      const bool company = u % 5 == 0;
      const std::string name = company ? "Padaria " + gen.Words(2) + " Ltda"
                                       : std::string(kFirst[gen.Below(std::size(kFirst))]) + " " +
                                             kLast[gen.Below(std::size(kLast))];
      const std::string birth = company || u % 7 == 0
                                    ? std::string("NULL")
                                    : "'19" + std::to_string(50 + gen.Below(50)) + "-0" +
                                          std::to_string(1 + gen.Below(9)) + "-1" +
                                          std::to_string(gen.Below(9)) + "'";
      tuples.push_back(std::to_string(u) + ", " + store.Quote(name) + ", " +
                       (company ? "NULL" : store.Quote(gen.Digits(11))) + ", " +
                       (company ? store.Quote(gen.Digits(14)) : "NULL") + ", " +
                       (company ? "0" : "1") + ", " +
                       store.Quote("41 9" + gen.Digits(4) + "-" + gen.Digits(4)) + ", '" +
                       (gen.Below(2) == 0 ? "F" : "M") + "', " + birth + ", " +
                       store.Quote("cliente" + std::to_string(u) + "@example.com") + ", " +
                       store.Quote(gen.Digits(8)) + ", 'S', '2024-03-01', 'S', 'N'");
    }
    InsertRows(store, "usuario",
               "codigo, nome, cpf, cnpj, tipo, telefone, sexo, nascimento, email, senha, "
               "concorda, data, ativo, sincronizado",
               tuples);
  }

  void Reset(Env& env) override {
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.cliente");
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.log_monitor");
    env.admin->Exec(
        "UPDATE quendrel_loja.usuario SET sincronizado = 'N', cod = NULL, "
        "ultima_atualizacao = NULL");
  }

  void RunOurs(Env& env) override {
    if (env.service->RecebeClientes() != sync::Outcome::kDone)
      throw BenchError("the customer stage failed");
  }

  void PrepareFloor(Env& env) override {
    erp_ = std::make_unique<RawConnection>(env.server, kErp);
    store_ = std::make_unique<RawConnection>(env.server, kStore);
    TcadQuendrel& s = *env.service;
    const auto quote = [this](std::string_view text) { return erp_->Quote(text); };
    const std::string now = db::FormatSqlDateTime(db::Now());
    std::vector<std::string> names;
    std::size_t next_code = 1;  // the ERP table starts empty
    for (const RawRow& row : store_->Rows(kPending, &names)) {
      auto value = [&](const char* name) { return row[IndexOf(names, name)]; };
      const std::string code = IntegerText(value("codigo"));
      const bool company = IntegerText(value("tipo")) == "0";
      const std::string number =
          company ? text::FormataCNPJ(Text(value("cnpj"))) : text::FormataCPF(Text(value("cpf")));
      const bool has_digit =
          std::any_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
      const std::string key = has_digit
                                  ? std::string(company ? "cnpj" : "cpf") + " = " + quote(number)
                                  : "id_internet = " + code;
      db::SqlText insert(sql::kInsereCliente);
      insert.Find("empresa")->SetInteger(s.configuracao()._empresa);
      insert.Find("criador")->SetInteger(s.configuracao()._usuario);
      insert.Find("usuario")->SetInteger(s.configuracao()._usuario);
      const auto date = value("data");
      insert.Find("data")->SetDate(date ? db::ParseSqlDateTime(*date) : 0);
      insert.Find("id_internet")->SetInteger(std::stoll(code));
      const std::string folded = UpperAscii(text::Acentos(Text(value("nome"))));
      insert.Find("razao")->SetString(folded);
      insert.Find("fantasia")->SetString(folded);
      insert.Find("tipo")->SetString(Text(value("tipo")));
      insert.Find(company ? "cnpj" : "cpf")->SetString(number);
      insert.Find("email")->SetString(Text(value("email")));
      for (const char* phone : {"fone1", "fone2", "fax"}) {
        insert.Find(phone)->SetString(Text(value("telefone")));
      }
      if (const auto birth = value("nascimento")) {
        insert.Find("nascimento")->SetDate(db::ParseSqlDateTime(*birth));
      }
      texts_.push_back(
          {"select codigo, id_internet from cliente where " + key + " and opcao = \"CLIENTE\" ",
           insert.Render(quote),
           "select codigo from cliente where " + key + " and opcao = \"CLIENTE\"",
           UpdateText(*store_, kStore, "usuario",
                      {{"cod", std::to_string(next_code++)},
                       {"sincronizado", "S"},
                       {"ultima_atualizacao", now}},
                      "codigo", code),
           "insert into log_monitor(data, hora, monitor, descricao)values(current_date, "
           "current_time, \"QUENDREL\"," +
               quote("LOG CLIENTE: -1") + ")"});
    }
  }

  std::uint64_t RunFloor() override {
    MYSQL* erp = erp_->handle();
    MYSQL* store = store_->handle();
    const std::string read = kPending;
    if (mysql_real_query(store, read.data(), read.size()) != 0) {
      throw BenchError(mysql_error(store));
    }
    MYSQL_RES* result = mysql_store_result(store);
    if (result == nullptr) throw BenchError(mysql_error(store));
    for (const RowTexts& row : texts_) {
      Send(erp, row.find);
      Send(erp, row.insert);
      Send(erp, row.find_again);
      SendOne(store, row.link);
      Send(erp, row.log);
    }
    mysql_free_result(result);
    return 1 + 5 * texts_.size();
  }

  void ReleaseFloor() override {
    std::vector<RowTexts>().swap(texts_);
    erp_.reset();
    store_.reset();
  }

  void Check(Env& env) override {
    const std::uint64_t linked = env.admin->Count(
        "SELECT COUNT(*) FROM quendrel_loja.usuario u JOIN quendrel_erp.cliente c "
        "ON c.id_internet = u.codigo AND c.codigo = u.cod WHERE u.sincronizado = 'S'");
    if (linked != rows_) {
      throw BenchError(Name() + ": " + std::to_string(linked) + " users linked both ways");
    }
  }

 private:
  struct RowTexts {
    std::string find, insert, find_again, link, log;
  };
  std::size_t rows_;
  std::unique_ptr<RawConnection> erp_, store_;
  std::vector<RowTexts> texts_;
};

}  // namespace

std::unique_ptr<Stage> MakeCustomerStage(std::size_t rows) {
  return std::make_unique<Customers>(rows);
}

}  // namespace quendrel::bench
