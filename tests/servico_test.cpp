/*
 * Tests the service object and the built executable against the test databases. The tests cover
 * how MONITOR.INI keys are read and converted, the start-up check of the internal, photo and store
 * connections in turn, and which stages a cycle still runs after one fails. They also cover stop
 * requests, the database lock that makes a second instance skip its cycles, a full run of one
 * order, exit statuses and SIGTERM. The last tests cover installing the unit file, configuration
 * mistakes and command-line parsing. Case tables that need a clean start call SetUp() again for
 * each case, which recreates the databases and the service object. The executable runs as a child
 * process through RunQuendrelAs and is judged by its exit status, its output and the log_monitor
 * rows.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/timer.h"
#include "service/command_line.h"
#include "service/host.h"
#include "tests/run_command.h"
#include "tests/scenario.h"
#include "tests/service_process.h"
#include "tests/temp_dir.h"
#include "text/convert.h"

namespace quendrel::testing {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Makes the fixture's members public for the case lambdas, which receive a ServicoTest&.
class ServicoTest : public ServiceTest {
 public:
  using ServiceTest::erp;
  using ServiceTest::photos;
  using ServiceTest::service;
  using ServiceTest::store;
};

TEST_F(ServicoTest, ConfigurationKeysAndTheirConversions) {
  struct Case {
    const char* label;
    const char* ini;  // nullptr: no file at all
    std::function<void(const sync::Configuracao&)> check;
  } cases[] = {
      {"no file: every default", nullptr,
       [](const sync::Configuracao& s) {
         EXPECT_EQ(s.host, "");
         EXPECT_EQ(s.hostint, "");
         EXPECT_EQ(s.banco, "ERP");
         EXPECT_EQ(s.bancoint, "ERP");
         EXPECT_EQ(s.porta, "3306");
         EXPECT_EQ(s.usuarioint, "TARQ");
         EXPECT_EQ(s.senha, "531862");
         EXPECT_EQ(s._empresa, 1);
         EXPECT_EQ(s._usuario, 0);
         EXPECT_EQ(s._setor, 0);
         EXPECT_EQ(s.tempo, 10000);
         EXPECT_EQ(s.lote, sync::kLotePadrao);
         EXPECT_EQ(s.tempo_catalogo, 8);
         EXPECT_EQ(s.hora_inicial, "00:00:00");
         EXPECT_EQ(s.hora_final, "00:00:00");
       }},
      {"letters in EMPRESA and USUARIO_IMPORTACAO",
       "[velmora]\nempresa=abc\nUSUARIO_IMPORTACAO=abc\n",
       [](const sync::Configuracao& s) {
         // Letters do not stop the read here: EMPRESA falls back to 1 and USUARIO_IMPORTACAO to 0,
         // their defaults.
         EXPECT_EQ(s._empresa, 1);
         EXPECT_EQ(s._usuario, 0);
       }},
      {"hexadecimal interval", "[VELMORA]\nTEMPOFORCADEVENDA=0x3A98\n",
       [](const sync::Configuracao& s) { EXPECT_EQ(s.tempo, 15000); }},
      {"letters in the interval", "[VELMORA]\nTEMPOFORCADEVENDA=abc\n",
       [](const sync::Configuracao& s) { EXPECT_EQ(s.tempo, 10000); }},
      {"integer keys",
       "[VELMORA]\nSETOR=5\nTIPOMOVIMENTO=$10\nHISTORICO= 7\nTABELACUSTO=-1\nTABELA=2\n",
       [](const sync::Configuracao& s) {
         EXPECT_EQ(s._setor, 5);
         // A leading $ is read as hexadecimal, so $10 gives 16, just as 0x3A98 gives 15000 in the
         // interval case.
         EXPECT_EQ(s._tipomovimento, 16);
         // A blank before the digits is accepted, and TABELACUSTO may be negative.
         EXPECT_EQ(s._historico, 7);
         EXPECT_EQ(s._tabelacusto, -1);
         EXPECT_EQ(s._tabela, 2);
       }},
  };
  const TempDir temp;
  const std::string dir = temp.str();
  for (const Case& c : cases) {
    // A fresh object for each case, so that no value survives from the case before.
    TcadQuendrel fresh(loop);
    fresh.UsaArquivoIni(dir + "/MONITOR.INI");
    // Removed first so the nullptr case really has no file. The ofstream temporary below is closed
    // at the end of its statement, before LeConfiguracao reads the file.
    std::filesystem::remove(fresh.arquivo_ini());
    if (c.ini != nullptr) std::ofstream(fresh.arquivo_ini()) << c.ini;
    SCOPED_TRACE(c.label);
    fresh.LeConfiguracao();
    c.check(fresh.configuracao());
  }
}

TEST_F(ServicoTest, IntegerKeysThatMustHoldIntegersStopTheStart) {
  const char* keys[] = {"SETOR", "TIPOMOVIMENTO", "HISTORICO", "TABELACUSTO", "TABELA"};
  const TempDir temp;
  const std::string dir = temp.str();
  for (const char* key : keys) {
    service->UsaArquivoIni(WriteTestIni(dir, std::string(key) + "=\n"));
    try {
      // An empty value in any of these keys must throw before anything starts. The message names
      // the value, the key and the file, no log row is written, and the timer stays off.
      service->inicializavariaveis();
      ADD_FAILURE() << key << ": started";
    } catch (const text::ConversionError& e) {
      EXPECT_TRUE(StartsWith(e.what(), "'' is not a valid integer value: " + std::string(key) +
                                           " in " + service->arquivo_ini().string()))
          << e.what();
    }
    EXPECT_TRUE(LogRows().empty()) << key;
    EXPECT_FALSE(service->timer().Enabled()) << key;
  }
}

TEST_F(ServicoTest, StartUpChecksEachConnectionInTurn) {
  struct Case {
    const char* label;
    const char* ini_extra;
    const char* drop_database;
    bool started;
    std::vector<std::string> rows;
  } cases[] = {
      {"all reachable",
       "TEMPOFORCADEVENDA=2500\n",
       nullptr,
       true,
       {"Conectado interno", "Conectado foto", "Conectado externo"}},
      {"internal server down", "PORTA_I=1\n", nullptr, false, {}},
      {"photo database missing", "", kPhotoDatabase, false, {"Conectado interno"}},
      {"external server down",
       "PORTA=1\n",
       nullptr,
       false,
       {"Conectado interno", "Conectado foto"}},
  };
  const TempDir temp;
  const std::string dir = temp.str();
  for (const Case& c : cases) {
    // SetUp runs again for each case, so a photo database dropped by one case and the service's
    // state do not reach the next.
    SetUp();
    if (c.drop_database != nullptr) DropDatabase(c.drop_database);
    service->UsaArquivoIni(WriteTestIni(dir, c.ini_extra));
    // Starts with the opposite of the expected value, so the check below fails unless ServiceStart
    // writes it.
    bool started = !c.started;
    service->ServiceStart(started);
    EXPECT_EQ(started, c.started) << c.label;
    // The connections are tried in turn and the first failure ends the start. With the internal
    // server down there is no row at all, since log_monitor lives in that ERP database.
    EXPECT_EQ(LogRows(), c.rows) << c.label;
    EXPECT_EQ(service->timer().Enabled(), c.started) << c.label;
    if (c.started) {
      // The TEMPOFORCADEVENDA=2500 of the first case becomes the timer's interval.
      EXPECT_EQ(service->timer().Interval(), 2500U) << c.label;
      EXPECT_TRUE(service->con.Connected()) << c.label;
      EXPECT_TRUE(service->con_fotos.Connected()) << c.label;
      // After a start only the internal and photo connections stay open; the store connection is
      // closed again.
      EXPECT_FALSE(service->con_externo.Connected()) << c.label;
    }
  }
}

// Which stages did their work in one cycle.
struct Reached {
  // One flag per stage, true when the counts checked in CycleGoesOnOrEndsByStage show that the
  // stage left nothing pending.
  bool fees, products, photos, customers, orders, status;
  bool operator==(const Reached&) const = default;
};

// Lets gtest print a Reached when the comparison fails.
std::ostream& operator<<(std::ostream& out, const Reached& r) {
  return out << "fees=" << r.fees << " products=" << r.products << " photos=" << r.photos
             << " customers=" << r.customers << " orders=" << r.orders << " status=" << r.status;
}

// The cases show which failures end the cycle. A parametros failure lets every stage run, a fee
// failure ends the cycle at once, and a product failure ends it after the fees. A photo failure
// stops only photos, and a customer failure stops customers, orders and status. Failing order
// items stop the import while the status update still runs, writing two error rows.
TEST_F(ServicoTest, CycleGoesOnOrEndsByStage) {
  struct Case {
    const char* label;
    std::function<void(ServicoTest&)> breaks;
    std::vector<std::string> row_prefixes;  // error rows, in order
    Reached reached;
  } cases[] = {
      {"nothing fails", [](ServicoTest&) {}, {}, {true, true, true, true, true, true}},
      {"parameters",
       [](ServicoTest& t) { t.store().Exec("DROP TABLE parametros"); },
       {"ENVIANDO TABELA PARAMETROS. Erro: "},
       {true, true, true, true, true, true}},
      {"delivery fees",
       [](ServicoTest& t) { t.store().Exec("DROP TABLE taxa_entrega"); },
       {"ENVIANDO TABELA BAIRRO E TAXA. Erro: "},
       {false, false, false, false, false, false}},
      {"products",
       [](ServicoTest& t) { t.store().Exec("DROP TABLE produtos"); },
       {"ENVIANDO TABELA PRODUTO 10. Erro: "},
       {true, false, false, false, false, false}},
      {"photos",
       [](ServicoTest& t) { t.photos().Exec("DROP TABLE fotos"); },
       {"ENVIANDO fotos erro: "},
       {true, true, false, true, true, true}},
      {"customers",
       [](ServicoTest& t) { t.store().Exec("ALTER TABLE usuario DROP COLUMN cod"); },
       {"RECEBENDO TABELA CLIENTE. Erro: "},
       {true, true, true, false, false, false}},
      {"order items",
       [](ServicoTest& t) { t.erp().Exec("DROP TABLE items_pedido"); },
       {"RECEBENDO items_pedido erro: ", "RECEBENDO items_pedido erro: "},
       {true, true, true, true, false, true}},
      {"store unreachable",
       [](ServicoTest& t) { t.service->con_externo.settings().port = 1; },
       {"ENVIANDO TABELA PARAMETROS. Erro: ", "ENVIANDO TABELA BAIRRO E TAXA. Erro: "},
       {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // Fresh databases and a fresh service for each case, since each case's breaks drop tables or
    // change settings.
    SetUp();
    LoadScenario(erp(), photos(), store());
    c.breaks(*this);
    service->Sincroniza();

    std::vector<std::string> errors;
    for (const std::string& row : LogRows()) {
      // Rows starting with LOG CLIENTE: are not errors and are left out.
      if (!StartsWith(row, "LOG CLIENTE: ")) errors.push_back(row);
    }
    // An ASSERT, so the loop below never indexes past the end of c.row_prefixes.
    ASSERT_EQ(errors.size(), c.row_prefixes.size())
        << c.label << ": " << ::testing::PrintToString(errors);
    for (std::size_t i = 0; i < errors.size(); ++i) {
      EXPECT_TRUE(StartsWith(errors[i], c.row_prefixes[i])) << c.label << ": " << errors[i];
      // Each error row must be longer than its prefix, so it carries a message after the stage
      // text.
      EXPECT_GT(errors[i].size(), c.row_prefixes[i].size()) << c.label << ": no message";
    }
    // count gives -1 for a dropped table, so the comparison with 0 is false and that stage reads
    // as not reached.
    const auto count = [](AdminConnection& db, const char* sql) {
      try {
        return db.Count(sql);
      } catch (const std::exception&) {
        return -1LL;  // the table was dropped by the case
      }
    };
    // The status stage counts as reached when store order 499 has come back as ENTREGUE.
    const Reached reached{
        count(erp(), "select count(*) from bairro where sincronizado = 'N'") == 0,
        count(erp(), "select count(*) from produto where sincronizado = 'N'") == 0,
        count(photos(), "select count(*) from fotos where sincronizado = 'N'") == 0,
        count(store(), "select count(*) from usuario where sincronizado = 'N'") == 0,
        count(store(), "select count(*) from pedido where sincronizado = 'N'") == 0,
        store().Value("select status from pedido where codigo = 499") == "ENTREGUE"};
    EXPECT_EQ(reached, c.reached) << c.label;
    // Each cycle, failed or not, ends with the internal and store connections closed.
    EXPECT_FALSE(service->con.Connected()) << c.label;
    EXPECT_FALSE(service->con_externo.Connected()) << c.label;
  }
}

TEST_F(ServicoTest, AnUnwritableErrorRowLeavesTheCycleAndTheTimerRuns) {
  LoadScenario(erp(), photos(), store());
  store().Exec("DROP TABLE taxa_entrega");
  // Dropping log_monitor as well means the fee stage's error row itself cannot be written. The
  // db::Error leaves TimerTimer, yet the timer stays enabled and both connections are closed.
  erp().Exec("DROP TABLE log_monitor");
  service->timer().SetInterval(60000);
  service->timer().SetEnabled(true);
  EXPECT_THROW(service->TimerTimer(), db::Error);
  EXPECT_TRUE(service->timer().Enabled());
  EXPECT_FALSE(service->con.Connected());
  EXPECT_FALSE(service->con_externo.Connected());
}

TEST_F(ServicoTest, StopDuringACycleWritesItsRowAndTheCycleFinishes) {
  LoadScenario(erp(), photos(), store());
  bool stopped = false;
  // The fee stage lets messages through once per row: the stop request arrives then,
  // on a thread of its own, while the cycle holds its connections.
  loop.Post([&] {
    // ServiceStop runs on its own thread and is joined at once inside the posted task, so the stop
    // completes while Sincroniza is still in its fee stage.
    std::thread control([&] { service->ServiceStop(stopped); });
    control.join();
  });
  service->Sincroniza();
  EXPECT_TRUE(stopped);
  const auto rows = LogRows();
  ASSERT_FALSE(rows.empty());
  // The stop's row comes first, and the counts below show that the cycle still ran to its end:
  // every store order synced and orders 500 and 501 imported.
  EXPECT_EQ(rows.front(), "PAROU SERVICO");
  EXPECT_EQ(store().Count("select count(*) from pedido where sincronizado = 'N'"), 0);
  EXPECT_EQ(erp().Count("select count(*) from pedido where id_integracao in (500, 501)"), 2);
}

TEST_F(ServicoTest, StopWithTheInternalDatabaseDownStillStops) {
  // Port 1 makes the internal database unreachable, yet ServiceStop must still report that it
  // stopped.
  service->con.settings().port = 1;
  bool stopped = false;
  service->ServiceStop(stopped);
  EXPECT_TRUE(stopped);
}

TEST_F(ServicoTest, ASecondInstanceSkipsItsCycles) {
  LoadScenario(erp(), photos(), store());
  TcadQuendrel second(loop);
  // The second instance gets the same three connection settings, so it asks for the same lock the
  // first instance still holds.
  second.con.settings() = service->con.settings();
  second.con_externo.settings() = service->con_externo.settings();
  second.con_fotos.settings() = service->con_fotos.settings();

  const auto rows_like = [&](const std::string& start) {
    // The start text goes into a LIKE pattern followed by %, so a % inside it also matches
    // anything, which the CICLOS RETOMADOS check below relies on.
    return erp().Count("select count(*) from log_monitor where descricao like '" + start + "%'");
  };
  service->TimerTimer();
  EXPECT_TRUE(service->resultado_ultimo_ciclo().executado);
  // Set back to N so the second instance would have fee rows to send if it ran a cycle; three rows
  // still at N afterwards prove that it did not.
  erp().Exec("update bairro set sincronizado = 'N'");
  second.TimerTimer();
  EXPECT_FALSE(second.resultado_ultimo_ciclo().executado);
  EXPECT_EQ(erp().Count("select count(*) from bairro where sincronizado = 'N'"), 3);
  EXPECT_EQ(rows_like("CICLOS SUSPENSOS"), 1);
  EXPECT_TRUE(second.CiclosSuspensosDesde().has_value());

  {
    // The skipping instance restarts while the other still works: the skipping goes on,
    // said once.
    TcadQuendrel restarted(loop);
    // Only the internal settings are copied, because the lock and the event log both live on the
    // internal server.
    restarted.con.settings() = service->con.settings();
    restarted.TimerTimer();
    EXPECT_FALSE(restarted.resultado_ultimo_ciclo().executado);
    // Still one CICLOS SUSPENSOS row: a restart of the skipping instance does not write it again.
    EXPECT_EQ(rows_like("CICLOS SUSPENSOS"), 1);
  }

  service.reset();  // the first instance ends and lets go of the lock
  // The server frees a closed session's lock a moment after the close.
  const std::string lock = std::string("'quendrel:") + kErpDatabase + "'";
  for (int waited_ms = 0;
       erp().Value("SELECT IS_FREE_LOCK(" + lock + ")") != "1" && waited_ms < 5000;
       waited_ms += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Another restart, and the lock is free: the end of the skipping is written, and /STATUS
  // no longer reports it.
  TcadQuendrel resumed(loop);
  resumed.con.settings() = second.con.settings();
  resumed.con_externo.settings() = second.con_externo.settings();
  resumed.con_fotos.settings() = second.con_fotos.settings();
  resumed.TimerTimer();
  EXPECT_TRUE(resumed.resultado_ultimo_ciclo().executado);
  EXPECT_EQ(erp().Count("select count(*) from bairro where sincronizado = 'N'"), 0);
  EXPECT_EQ(rows_like("CICLOS RETOMADOS"), 1);
  // The resumed row says that the skipping began before a restart, since a different object was
  // the one that started skipping.
  EXPECT_EQ(rows_like("CICLOS RETOMADOS%antes de um reinicio"), 1);
  EXPECT_FALSE(resumed.CiclosSuspensosDesde().has_value());
  resumed.TimerTimer();
  EXPECT_EQ(rows_like("CICLOS RETOMADOS"), 1) << "said once";
}

int RunQuendrel(const std::vector<std::string>& arguments) {
  // An empty prefix runs the executable directly; ConfigurationMistakesAreSaidLoudly passes a
  // setpriv prefix to run it as another user.
  return RunQuendrelAs("", arguments).status;
}

TEST_F(ServicoTest, OneOrderTravelsEndToEndThroughTheExecutable) {
  LoadScenario(erp(), photos(), store());
  const TempDir temp;
  const std::string dir = temp.str();
  const std::string ini = WriteTestIni(dir);
  // With /ONCE the executable starts, runs one cycle against the scenario and stops, so the log
  // opens with the three connection rows and ends with PAROU SERVICO.
  EXPECT_EQ(RunQuendrel({"/ONCE", "/CONFIG", ini}), service::kExitOk);

  const auto rows = LogRows();
  ASSERT_GE(rows.size(), 4U);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3),
            (std::vector<std::string>{"Conectado interno", "Conectado foto", "Conectado externo"}));
  EXPECT_EQ(rows.back(), "PAROU SERVICO");
  // The customer, linked both ways, and the order with its fixed values.
  const std::string cliente =
      erp().Value("select codigo from cliente where id_internet = 100 and cpf = '987.654.321-00'");
  ASSERT_NE(cliente, "");
  EXPECT_EQ(store().Value("select cod from usuario where codigo = 100"), cliente);
  // The order's fields joined into one string: frete 10.00 plus total_produto 300.00 gives the
  // soma of 310.00.
  EXPECT_EQ(erp().Value("select concat_ws('|', cliente, setor, tipomovimento, historico, usuario, "
                        "tabela_preco, frete, total_produto, soma) from pedido where "
                        "id_integracao = 500"),
            cliente + "|2|3|4|7|1|10.00|300.00|310.00");
  EXPECT_EQ(erp().Count("select count(*) from items_pedido i join pedido p on p.codigo = "
                        "i.pedido where p.id_integracao = 500"),
            3);
  EXPECT_EQ(erp().Value("select group_concat(concat(parcela, '=', vencimento) order by parcela) "
                        "from parcelas_pedido pp join pedido p on p.codigo = pp.pedido where "
                        "p.id_integracao = 500"),
            "1=2024-04-09,2=2024-05-09,3=2024-06-08");
  EXPECT_EQ(store().Value("select status from pedido where codigo = 499"), "ENTREGUE");
  // The store's closing hour comes from the parametros row that the settings stage sends.
  EXPECT_EQ(store().Value("select horario_atendimento_final from parametros"), "23:30:00");
}

TEST_F(ServicoTest, ExecutableExitStatuses) {
  const TempDir temp;
  const std::string dir = temp.str();
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    const char* ini_extra;
    int status;
  } cases[] = {
      {"configuration error", {"/ONCE"}, "SETOR=x\n", service::kExitConfig},
      {"store down", {"-once"}, "PORTA=1\n", service::kExitStartFailed},
      {"check with the store down", {"--check"}, "PORTA=1\n", 1},
      {"check", {"/Check"}, "", service::kExitOk},
      {"status", {"/STATUS"}, "", service::kExitOk},
      {"unknown switch", {"/BOGUS"}, "", service::kExitUsage},
      {"no service manager", {}, "", service::kExitNoServiceManager},
  };
  for (const Case& c : cases) {
    const std::string ini = WriteTestIni(dir, c.ini_extra);
    std::vector<std::string> arguments = c.arguments;
    // The no-argument case must stay empty to reach service mode, and the unknown switch is run
    // alone.
    if (!arguments.empty() && c.status != service::kExitUsage) {
      arguments.insert(arguments.end(), {"/CONFIG", ini});
    }
    erp().Exec("delete from log_monitor");
    // The cases also show the switch prefixes /, - and --, and that letter case does not matter.
    EXPECT_EQ(RunQuendrel(arguments), c.status) << c.label;
    if (c.status != service::kExitStartFailed) {
      // Only a failed start writes log rows, the connection rows before the store refusal. Every
      // other case, including /CHECK with the store down, leaves log_monitor empty.
      EXPECT_TRUE(LogRows().empty()) << c.label;
    }
  }
}

TEST_F(ServicoTest, ForegroundRunStopsOnSigterm) {
  const TempDir temp;
  const std::string dir = temp.str();
  // An interval of 3600000 keeps the timer from coming due while the test waits.
  const std::string ini = WriteTestIni(dir, "TEMPOFORCADEVENDA=3600000\n");
  ServiceProcess child({"/RUN", "/CONFIG", ini}, dir + "/output.txt");
  // Started once the last connection check is in the event log.
  for (int i = 0; i < 600 && erp().Count("select count(*) from log_monitor where descricao = "
                                         "'Conectado externo'") == 0;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Sent once the loop above sees Conectado externo, or after 600 polls of 50 ms, 30 seconds in
  // all. The child must then exit with 0 and write PAROU SERVICO.
  child.Signal(SIGTERM);
  // The child's output is printed if it outlives the 60-second wait.
  ASSERT_TRUE(child.Wait(60)) << ReadFile(dir + "/output.txt");
  EXPECT_EQ(child.status(), 0);
  EXPECT_EQ(LogRows().back(), "PAROU SERVICO");
}

TEST(Executable, InstallAndUninstallInAUnitDirectory) {
  const TempDir units;
  // The child inherits the variable, which makes install write its unit into the temporary
  // directory.
  setenv("QUENDREL_UNIT_DIR", units.str().c_str(), 1);
  EXPECT_EQ(RunQuendrel({"-install", "/silent"}), 0);
  const auto unit = units.path() / "cadQuendrel.service";
  EXPECT_TRUE(std::filesystem::exists(unit));
  // Installing also enables the unit through a link in multi-user.target.wants.
  EXPECT_TRUE(std::filesystem::is_symlink(units.path() / "multi-user.target.wants" /
                                          "cadQuendrel.service"));
  std::ifstream text(unit);
  const std::string content((std::istreambuf_iterator<char>(text)), {});
  EXPECT_NE(content.find("ExecStart=" + std::string(QUENDREL_BINARY_DIR) + "/quendrel"),
            std::string::npos)
      << content;
  EXPECT_EQ(RunQuendrel({"/UNINSTALL"}), 0);
  EXPECT_FALSE(std::filesystem::exists(unit));
  EXPECT_EQ(RunQuendrel({"/UNINSTALL"}), 1);  // nothing left to remove
  // Unset at the end so that later tests in the process do not inherit it.
  unsetenv("QUENDREL_UNIT_DIR");
}

// Each mistake an installer makes in MONITOR.INI, as /CHECK and a start meet it: its exit
// status, and a message that names the key (and the file, and the value). Warnings leave
// the status as the connections make it; errors stop with 78 before any database is touched.
TEST_F(ServicoTest, ConfigurationMistakesAreSaidLoudly) {
  const TempDir temp;
  const std::string dir = temp.str();
  struct Case {
    const char* label;
    std::string ini;  // the test's own lines follow; empty: no file at all
    std::vector<std::string> said;
    int status;
    // Every case runs /CHECK unless it gives its own switches.
    std::vector<std::string> arguments = {"/CHECK"};
  } cases[] = {
      {"no file", "", {"not found: every key takes its default"}, 1},
      {"misspelt section", "[VELMORRA]\n", {"has no [VELMORA] section"}, 1},
      {"unknown key", "LOTES=500\n", {"LOTES: did you mean LOTE?", "unknown key LOTES"}, 0},
      {"duplicate key", "LOTE=500\n", {"LOTE is given more than once", "the first is used"}, 0},
      {"TLS in English", "TLS=no\nTLS_I=No\n", {}, 0},
      {"TLS neither yes nor no", "TLS=maybe\n", {"TLS=maybe in", "give S (yes) or N (no)"}, 78},
      {"letters in a time limit",
       "TEMPOLIMITE_CONEXAO=abc\n",
       {"TEMPOLIMITE_CONEXAO=abc in", "whole seconds"},
       78},
      {"negative time limit", "TEMPOLIMITE_LEITURA=-5\n", {"TEMPOLIMITE_LEITURA=-5 in"}, 78},
      {"letters in LOTE", "LOTE=abc\n", {"LOTE=abc in", "from 1 (row by row)"}, 78},
      {"empty SETOR", "SETOR=\n", {"'' is not a valid integer value: SETOR in"}, 78},
      {"a fraction in TABELA",
       "TABELA=1.5\n",
       {"'1.5' is not a valid integer value: TABELA in"},
       78},
      {"letters in EMPRESA", "EMPRESA=abc\n", {"EMPRESA=abc in", "using 1"}, 0},
      {"a company the ERP has no settings for",
       "EMPRESA=9\n",
       {"no parametros row for EMPRESA=9: the store settings stage would send empty settings"},
       0},
      {"letters in the interval", "TEMPOFORCADEVENDA=x\n", {"TEMPOFORCADEVENDA=x in"}, 0},
      {"port out of range", "PORTA_I=70000\n", {"PORTA_I=70000 in", "0 to 65535"}, 78},
      {"hour 25", "HORAINICIAL=25:00:00\n", {"'25:00:00' is not a valid time: HORAINICIAL"}, 78},
      // Starts all the same, as it always has, and says so; the store settings stage fails.
      {"hour 25 at start-up",
       "HORAFINAL=25:00\n",
       {"'25:00' is not a valid time: HORAFINAL",
        "1 of them error rows, first\n"
        "  error: ENVIANDO TABELA PARAMETROS. Erro: '25:00' is not a valid time\n"},
       service::kExitCycleFailed,
       {"/ONCE"}},
  };
  for (const Case& c : cases) {
    std::string ini = dir + "/MONITOR.INI";
    std::filesystem::remove(ini);
    // The no file case keeps the path but writes nothing there, so the program meets a missing
    // file.
    if (c.label != std::string("no file")) ini = WriteTestIni(dir, c.ini);
    if (c.ini.rfind("[VELMORRA]", 0) == 0) {
      // the right keys under the wrong name
      std::ifstream written(ini);
      std::string text((std::istreambuf_iterator<char>(written)), {});
      // Removes the first [VELMORA]\n, ten characters, that WriteTestIni wrote, so only the
      // misspelt section header is left above the keys.
      text.replace(text.find("[VELMORA]\n"), 10, "");
      std::ofstream(ini, std::ios::trunc) << text;
    }
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"/CONFIG", ini});
    erp().Exec("delete from log_monitor");
    const CommandOutput run = RunQuendrelAs("", arguments);
    EXPECT_EQ(run.status, c.status) << c.label << ": " << run.output;
    for (const std::string& part : c.said) {
      EXPECT_NE(run.output.find(part), std::string::npos) << c.label << ": " << run.output;
    }
    if (c.status == service::kExitConfig) {
      // A configuration error must name the file and write no log row, since it stops before any
      // database is touched.
      EXPECT_NE(run.output.find(ini), std::string::npos) << c.label << ": names the file";
      EXPECT_TRUE(LogRows().empty()) << c.label;
    }
    // terminate called is what the GNU C++ runtime prints for an uncaught exception, and no case
    // may end that way.
    EXPECT_EQ(run.output.find("terminate called"), std::string::npos) << c.label;
  }
  // The file cannot be read: a directory, or a user without the right to read it.
  const CommandOutput directory = RunQuendrelAs("", {"/CHECK", "/CONFIG", dir});
  // Passing the directory itself as the configuration file gives the configuration exit status and
  // a cannot be read message.
  EXPECT_EQ(directory.status, service::kExitConfig) << directory.output;
  EXPECT_NE(directory.output.find("cannot be read"), std::string::npos) << directory.output;
  const std::string ini = WriteTestIni(dir);
  // Opens the temporary directory to every user, so the account nobody can reach the file and is
  // stopped only by the file's own mode.
  std::filesystem::permissions(dir, std::filesystem::perms::all);  // others may look inside
  const CommandOutput other_user = RunQuendrelAs(
      "setpriv --reuid=nobody --regid=nogroup --clear-groups ", {"/CHECK", "/CONFIG", ini});
  // 126 and 127 mean the command could not run at all, for instance without setpriv or without
  // that user, and the test is then skipped rather than failed.
  if (other_user.status == 126 || other_user.status == 127) {
    GTEST_SKIP() << "the executable cannot be run as nobody here: " << other_user.output;
  }
  EXPECT_EQ(other_user.status, service::kExitConfig) << other_user.output;
  EXPECT_NE(other_user.output.find("Permission denied"), std::string::npos) << other_user.output;
  EXPECT_EQ(other_user.output.find("terminate called"), std::string::npos) << other_user.output;
}

TEST(CommandLine, Switches) {
  using service::Command;
  struct Case {
    std::vector<std::string> arguments;
    Command command;
    bool silent;
    std::string config;
  } cases[] = {
      {{}, Command::kService, false, ""},
      {{"/install"}, Command::kInstall, false, ""},
      {{"-InStAlL", "/SILENT"}, Command::kInstall, true, ""},
      {{"--uninstall"}, Command::kUninstall, false, ""},
      {{"/UNINSTALL", "-install"}, Command::kInstall, false, ""},
      {{"/once", "/config", "/etc/q.ini"}, Command::kOnce, false, "/etc/q.ini"},
      {{"-run"}, Command::kRun, false, ""},
      {{"/CHECK"}, Command::kCheck, false, ""},
      {{"/status"}, Command::kStatus, false, ""},
      {{"--help"}, Command::kHelp, false, ""},
      {{"/version"}, Command::kVersion, false, ""},
      {{"/setup", "/config", "C:\\q.ini"}, Command::kSetup, false, "C:\\q.ini"},
  };
  // The cases show switches read with /, - or -- in any letter case, /SILENT combining with
  // /INSTALL, and /UNINSTALL followed by -install taken as install.
  for (const Case& c : cases) {
    const auto line = service::ParseCommandLine(c.arguments);
    const std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(line.command, c.command) << label;
    EXPECT_EQ(line.silent, c.silent) << label;
    EXPECT_EQ(line.config.value_or(""), c.config) << label;
  }
  // Each is refused with invalid_argument: a switch without a prefix, an unknown switch, /config
  // without a path, two run modes, a bare slash, a stray word, keys outside /SETUP and keys that
  // /SETUP does not set.
  const std::vector<std::vector<std::string>> bad = {
      {"install"},
      {"/nope"},
      {"/config"},
      {"/once", "/run"},
      {"/"},
      {"/ONCE", "extra"},
      // keys go with /SETUP only, and only the connection keys
      {"/ONCE", "HOST=db"},
      {"/SETUP", "LOTE=500"},
      {"/SETUP", "=x"}};
  for (const auto& arguments : bad) {
    EXPECT_THROW(service::ParseCommandLine(arguments), std::invalid_argument)
        << ::testing::PrintToString(arguments);
  }
}

// What the installer passes: each value quoted with a blank before the closing quote, empty
// for a property not given.
TEST(CommandLine, SetupKeys) {
  // Keys match in any case and are stored upper case. Values are split at the first = and trimmed
  // of blanks at both ends, and keys left empty are dropped, as BANCO and PORTA show; the rest
  // keep their order.
  const auto line = service::ParseCommandLine({"/SETUP", "HOST=db.example.com ", "senha=p=ss w\\ ",
                                               "BANCO= ", "USUARIO_I= erp ", "PORTA="});
  EXPECT_EQ(line.command, service::Command::kSetup);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"HOST", "db.example.com"}, {"SENHA", "p=ss w\\"}, {"USUARIO_I", "erp"}};
  EXPECT_EQ(line.settings, expected);
  try {
    service::ParseCommandLine({"/SETUP", "Lotes=5"});
    ADD_FAILURE() << "an unknown key was taken";
  } catch (const std::invalid_argument& e) {
    // The refusal names the key as it was written and lists every key that /SETUP sets.
    EXPECT_STREQ(e.what(),
                 "'Lotes' is not a key /SETUP sets; it sets HOST, PORTA, BANCO, USUARIO, SENHA, "
                 "HOST_I, PORTA_I, BANCO_I, USUARIO_I, SENHA_I");
  }
}

}  // namespace
}  // namespace quendrel::testing
