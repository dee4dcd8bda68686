// Customers: users who registered on the store, none known to the ERP yet, most with a
// CPF and some companies with a CNPJ. Each becomes a new ERP customer.

#include "bench/stage.h"

namespace quendrel::bench {
namespace {

// Builds rows_ store users and counts the stage done only when every one is marked synced and
// linked both ways to a new ERP customer.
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
      // Every fifth user is a company: u = 10 gets a Padaria name, a 14-digit CNPJ, no CPF and
      // tipo 0, while u = 11 gets a person's name, an 11-digit CPF and tipo 1.
      const bool company = u % 5 == 0;
      const std::string name = company ? "Padaria " + gen.Words(2) + " Ltda"
                                       : std::string(kFirst[gen.Below(std::size(kFirst))]) + " " +
                                             kLast[gen.Below(std::size(kLast))];
      // Companies and every seventh user have no birth date; the others get a year from 1950 to
      // 1999, a month from 01 to 09 and a day from 10 to 18, e.g. year 62, month 4 and day 4 give
      // '1962-04-14'.
      const std::string birth = company || u % 7 == 0
                                    ? std::string("NULL")
                                    : "'19" + std::to_string(50 + gen.Below(50)) + "-0" +
                                          std::to_string(1 + gen.Below(9)) + "-1" +
                                          std::to_string(gen.Below(9)) + "'";
      // Text values pass through store.Quote while numbers, NULL and the fixed flags are written
      // bare; the last 'N' fills sincronizado, so each user starts pending.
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

  // Empties the ERP customers and the error log, and puts every store user back to pending with no
  // ERP code, so each run creates all customers anew.
  void Reset(Env& env) override {
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.cliente");
    env.admin->Exec("TRUNCATE TABLE quendrel_erp.log_monitor");
    env.admin->Exec(
        "UPDATE quendrel_loja.usuario SET sincronizado = 'N', cod = NULL, "
        "ultima_atualizacao = NULL");
  }

  // Any outcome other than kDone fails the timed run.
  void RunOurs(Env& env) override {
    if (env.service->RecebeClientes() != sync::Outcome::kDone)
      throw BenchError("the customer stage failed");
  }

  // A user counts only when marked 'S', its cod names an ERP customer, and that customer's
  // id_internet is the user's codigo; the total must equal rows_.
  void Check(Env& env) override {
    const std::uint64_t linked = env.admin->Count(
        "SELECT COUNT(*) FROM quendrel_loja.usuario u JOIN quendrel_erp.cliente c "
        "ON c.id_internet = u.codigo AND c.codigo = u.cod WHERE u.sincronizado = 'S'");
    if (linked != rows_) {
      throw BenchError(Name() + ": " + std::to_string(linked) + " users linked both ways");
    }
  }

 private:
  std::size_t rows_;
};

}  // namespace

std::unique_ptr<Stage> MakeCustomerStage(std::size_t rows) {
  return std::make_unique<Customers>(rows);
}

}  // namespace quendrel::bench
