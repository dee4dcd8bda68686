// The metrics file for node_exporter's textfile collector: what a cycle counts, the file's
// format (checked by promtool), and a real node_exporter serving it.
#include "sync/metricas.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/run_command.h"
#include "tests/scenario.h"
#include "tests/temp_dir.h"

namespace quendrel::testing {
namespace {

// Reads the whole file unchanged; a file that cannot be opened gives an empty string, which then
// yields no samples.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The samples of an exposition: "name{labels}" -> value text.
std::map<std::string, std::string> Samples(const std::string& exposition) {
  // Splits each sample at its last space, so the key keeps the full name and labels; comment and
  // blank lines are skipped, and a repeated key keeps its last value.
  std::map<std::string, std::string> samples;
  std::istringstream lines(exposition);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto blank = line.rfind(' ');
    samples[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return samples;
}

double Value(const std::map<std::string, std::string>& samples, const std::string& name) {
  const auto found = samples.find(name);
  // A missing sample records a non-fatal failure and returns -1, so the caller's comparison fails
  // too without a crash.
  if (found == samples.end()) ADD_FAILURE() << "no sample " << name;
  return found == samples.end() ? -1 : std::stod(found->second);
}

CommandOutput PromtoolCheck(const std::filesystem::path& file) {
  // promtool reads the file from standard input; the path is put in single quotes for the shell.
  return RunCommand("promtool check metrics < '" + file.string() + "'");
}

// Each stage's error rows count under its own label, read from the stage table.
TEST(MetricasTest, ErrorRowsCountUnderTheirStagesLabel) {
  sync::Metrics metrics;
  for (std::size_t i = 0; i < sync::kStageCount; ++i) {
    const sync::StageRow& row = sync::kStages[i];
    EXPECT_EQ(static_cast<std::size_t>(row.stage), i) << row.name << ": the table is in order";
    // Stage i gets i+1 error rows, so each label's count shows which stage it came from; the third
    // stage, i=2, must read "3".
    for (std::size_t k = 0; k <= i; ++k) metrics.ErrorRow(row.stage);
  }
  const auto samples = Samples(metrics.Text());
  std::set<std::string> labels;
  for (std::size_t i = 0; i < sync::kStageCount; ++i) {
    const std::string label(sync::kStages[i].metric_label);
    // insert returns false on a repeated label, which would let two stages share one counter.
    EXPECT_TRUE(labels.insert(label).second) << label << ": one label per stage";
    EXPECT_EQ(samples.at("quendrel_error_rows_total{stage=\"" + label + "\"}"),
              std::to_string(i + 1))
        << label;
  }
}

TEST(MetricasTest, ExpositionOfAServiceThatRanNoCycle) {
  const sync::Metrics metrics;
  const std::string text = metrics.Text();
  // One HELP and one TYPE per family, each family's samples right after them.
  std::multiset<std::string> helps, types;
  std::set<std::string> sample_families;
  std::string current;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, std::regex("# HELP (\\w+) .+"))) {
      helps.insert(match[1]);
    } else if (std::regex_match(line, match, std::regex("# TYPE (\\w+) (counter|gauge)"))) {
      types.insert(match[1]);
      current = match[1];
      if (match[2] == "counter") {
        // Counter families must end in _total, as Prometheus naming expects.
        EXPECT_TRUE(current.ends_with("_total")) << current;
      }
    } else {
      // Any other line must be a sample: a name, at most one label, and a value. It must belong to
      // the family of the latest TYPE line, so samples follow their own headers.
      ASSERT_TRUE(std::regex_match(line, match, std::regex("(\\w+)(\\{\\w+=\"\\w+\"\\})? \\S+")))
          << line;
      EXPECT_EQ(match[1], current) << line;
      sample_families.insert(match[1]);
    }
  }
  // No HELP repeats, and the families with TYPE, with HELP and with samples are the same set.
  EXPECT_EQ(std::set<std::string>(helps.begin(), helps.end()).size(), helps.size());
  EXPECT_EQ(std::set<std::string>(types.begin(), types.end()), sample_families);
  EXPECT_EQ(std::set<std::string>(helps.begin(), helps.end()), sample_families);

  const auto samples = Samples(text);
  EXPECT_EQ(samples.at("quendrel_up"), "1");
  // No cycle has succeeded, so the timestamp is 0, printed with three decimals.
  EXPECT_EQ(samples.at("quendrel_last_success_timestamp_seconds"), "0.000");
  // Before any cycle nothing is known of the waiting rows, which the exposition shows as NaN.
  EXPECT_EQ(samples.at("quendrel_rows_waiting{stage=\"orders\"}"), "NaN");
  EXPECT_EQ(samples.at("quendrel_rows_received_total{stage=\"orders\"}"), "0");
  EXPECT_EQ(samples.count("quendrel_rows_waiting{stage=\"parameters\"}"), 0u)
      << "the parameters are sent in every cycle: nothing waits";
  EXPECT_EQ(samples.at("quendrel_rows_refused{stage=\"customers\"}"), "0");

  const TempDir temp;
  const auto file = temp.Write("quendrel.prom", text);
  const CommandOutput check = PromtoolCheck(file);
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST(MetricasTest, WritingReplacesTheFileAndTellsAFailureOnce) {
  const TempDir temp;
  const auto file = temp.path() / "quendrel.prom";
  sync::Metrics metrics;
  // nullopt means the file was written.
  EXPECT_EQ(metrics.WriteFile(file), std::nullopt);
  metrics.Stopped();
  EXPECT_EQ(metrics.WriteFile(file), std::nullopt);
  // After Stopped the written file reports the service as down.
  EXPECT_EQ(Samples(ReadFile(file)).at("quendrel_up"), "0");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644))
      << "node_exporter runs as its own user and must read the file";
  // Only the metrics file is left in the directory, so the write leaves no other file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()),
                          std::filesystem::directory_iterator()),
            1);

  // A failure is told once, and again after a write succeeded in between.
  const auto missing = temp.path() / "missing" / "quendrel.prom";
  const auto reason = metrics.WriteFile(missing);
  ASSERT_TRUE(reason.has_value());
  // The reason names the missing directory.
  EXPECT_NE(reason->find(missing.parent_path().string()), std::string::npos) << *reason;
  // The same failure again returns nullopt. After a successful write in between, the failure is
  // reported again with the same reason.
  EXPECT_EQ(metrics.WriteFile(missing), std::nullopt);
  EXPECT_EQ(metrics.WriteFile(file), std::nullopt);
  EXPECT_EQ(metrics.WriteFile(missing), reason);
}

class MetricasServicoTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Each test's service writes its metrics into this test's own temporary directory.
    Configure([&](sync::Configuracao& c) { c.arquivo_metricas = temp.path() / "quendrel.prom"; });
  }
  std::map<std::string, std::string> FileSamples() {
    return Samples(ReadFile(service->configuracao().arquivo_metricas));
  }
  // Reads the file again on each call, so the value reflects the service's latest write.
  double Sample(const std::string& name) { return Value(FileSamples(), name); }

  TempDir temp;
};

TEST_F(MetricasServicoTest, CountersMoveAsACycleMovesRows) {
  LoadScenario(erp(), photos(), store());
  // Photos flagged N before the first cycle; the second cycle must report exactly this many photos
  // as sent.
  const long long photos_pending =
      photos().Count("select count(*) from fotos where sincronizado = 'N'");

  // A cycle that cannot write the store's fees: its error row is counted, the fees wait,
  // and the stages after it are not reached, so nothing is known of their rows yet.
  store().Exec("rename table taxa_entrega to taxa_entrega_fora");
  service->TimerTimer();
  EXPECT_EQ(Sample("quendrel_error_rows_total{stage=\"delivery_fees\"}"), 1);
  const double fees = Sample("quendrel_rows_waiting{stage=\"delivery_fees\"}");
  EXPECT_GT(fees, 0);
  // The orders stage comes after the failed fee stage and was not reached, so its waiting count
  // stays NaN.
  EXPECT_EQ(FileSamples().at("quendrel_rows_waiting{stage=\"orders\"}"), "NaN");
  // The parameters go in every cycle, so this counter reads 1 after the first cycle and 2 after
  // the second.
  EXPECT_EQ(Sample("quendrel_rows_sent_total{stage=\"parameters\"}"), 1);
  EXPECT_EQ(Sample("quendrel_cycles_total{outcome=\"errors\"}"), 1);
  EXPECT_EQ(Sample("quendrel_last_success_timestamp_seconds"), 0);
  EXPECT_GE(Sample("quendrel_last_cycle_end_timestamp_seconds"),
            Sample("quendrel_last_cycle_start_timestamp_seconds"));
  EXPECT_GE(Sample("quendrel_last_cycle_duration_seconds"), 0);

  store().Exec("rename table taxa_entrega_fora to taxa_entrega");
  // Two price rows flagged N make their products go again in every cycle, as checked further on.
  erp().Exec("update items_tabela set sincronizado = 'N' order by tabela, produto limit 2");
  service->TimerTimer();
  const auto samples = FileSamples();
  EXPECT_EQ(Value(samples, "quendrel_rows_sent_total{stage=\"parameters\"}"), 2);
  // All the fees that waited after the failed cycle must go in this cycle, and the store must then
  // hold exactly that many.
  EXPECT_EQ(Value(samples, "quendrel_rows_sent_total{stage=\"delivery_fees\"}"), fees);
  EXPECT_EQ(store().Count("select count(*) from taxa_entrega"), fees);
  EXPECT_EQ(Value(samples, "quendrel_rows_sent_total{stage=\"products\"}"),
            store().Count("select count(*) from produtos"));
  EXPECT_EQ(Value(samples, "quendrel_rows_sent_total{stage=\"photos\"}"), photos_pending);
  EXPECT_EQ(Value(samples, "quendrel_rows_received_total{stage=\"customers\"}"),
            store().Count("select count(*) from usuario where sincronizado = 'S'"));
  // Both these checks must hold: the store orders 500 and 501 flagged 'S' count 2, and so do the
  // received orders.
  EXPECT_EQ(Value(samples, "quendrel_rows_received_total{stage=\"orders\"}"),
            store().Count("select count(*) from pedido where codigo in (500, 501) and "
                          "sincronizado = 'S'"));
  EXPECT_EQ(Value(samples, "quendrel_rows_received_total{stage=\"orders\"}"), 2);
  EXPECT_EQ(
      Value(samples, "quendrel_rows_sent_total{stage=\"order_status\"}"),
      erp().Count("select count(*) from pedido where sincronizado = 1 and id_integracao > 0"));
  for (const char* stage :
       {"delivery_fees", "products", "photos", "customers", "orders", "order_status"}) {
    // After a clean cycle no stage has rows waiting.
    EXPECT_EQ(Value(samples, std::string("quendrel_rows_waiting{stage=\"") + stage + "\"}"), 0)
        << stage;
  }
  // What /STATUS says and the metrics say agree: the products wait for nothing, and the
  // price rows flagged N make their products travel in every cycle.
  const long long price_rows =
      erp().Count("select count(*) from items_tabela where sincronizado = 'N'");
  EXPECT_GT(price_rows, 0) << "the scenario has price rows flagged N";
  EXPECT_EQ(Value(samples, "quendrel_rows_resent_every_cycle{stage=\"products\"}"), price_rows);
  // The binary runs with /STATUS and a configuration written under the temporary directory, and
  // its output must give the same counts as the metrics.
  const CommandOutput status =
      RunCommand(std::string(QUENDREL_BINARY_DIR) + "/quendrel /STATUS /CONFIG " +
                 WriteTestIni((temp.path() / "status").string()));
  EXPECT_NE(status.output.find("products: ERP produto rows flagged N: 0\n"), std::string::npos)
      << status.output;
  EXPECT_NE(status.output.find(
                "products: ERP items_tabela price rows flagged N: " + std::to_string(price_rows) +
                ": their products are sent again in every cycle"),
            std::string::npos)
      << status.output;
  // The error counter keeps the 1 from the failed first cycle.
  EXPECT_EQ(Value(samples, "quendrel_error_rows_total{stage=\"delivery_fees\"}"), 1)
      << "a counter since the service started";
  EXPECT_EQ(Value(samples, "quendrel_cycles_total{outcome=\"ok\"}"), 1);
  // A successful cycle sets the last success to that cycle's end time.
  EXPECT_EQ(Value(samples, "quendrel_last_success_timestamp_seconds"),
            Value(samples, "quendrel_last_cycle_end_timestamp_seconds"));
  EXPECT_EQ(Value(samples, "quendrel_last_cycle_skipped"), 0);
  const CommandOutput check = PromtoolCheck(service->configuracao().arquivo_metricas);
  EXPECT_EQ(check.status, 0) << check.output;

  // New rows travel in the next cycle and the counters go on from where they were.
  erp().Exec("update bairro set sincronizado = 'N'");
  service->TimerTimer();
  EXPECT_EQ(Sample("quendrel_rows_sent_total{stage=\"delivery_fees\"}"), 2 * fees);
  EXPECT_EQ(Sample("quendrel_rows_received_total{stage=\"orders\"}"), 2);

  bool stopped = false;
  // Stopping the service writes the file once more with quendrel_up at 0.
  service->ServiceStop(stopped);
  EXPECT_EQ(Sample("quendrel_up"), 0);
}

TEST_F(MetricasServicoTest, ACycleSkippedForTheLockSaysSo) {
  // A second instance on the same loop and databases, but with its own metrics file. The test
  // expects its cycle to be skipped for the lock, while the first instance's file shows no skip.
  TcadQuendrel second(loop);
  second.con.settings() = service->con.settings();
  second.con_externo.settings() = service->con_externo.settings();
  second.con_fotos.settings() = service->con_fotos.settings();
  sync::Configuracao writes_beside = service->configuracao();
  writes_beside.arquivo_metricas = temp.path() / "second.prom";
  second.Configura(writes_beside);
  service->TimerTimer();
  second.TimerTimer();
  const auto samples = Samples(ReadFile(second.configuracao().arquivo_metricas));
  EXPECT_EQ(Value(samples, "quendrel_last_cycle_skipped"), 1);
  EXPECT_EQ(Value(samples, "quendrel_cycles_total{outcome=\"skipped\"}"), 1);
  EXPECT_EQ(Value(samples, "quendrel_last_success_timestamp_seconds"), 0);
  EXPECT_EQ(Sample("quendrel_last_cycle_skipped"), 0);
}

TEST_F(MetricasServicoTest, AFileThatCannotBeWrittenDoesNotDisturbTheCycle) {
  LoadScenario(erp(), photos(), store());
  // Points the metrics at a directory that does not exist; the cycle must still run, with no error
  // rows, and import every store order.
  Configure([&](sync::Configuracao& c) {
    c.arquivo_metricas = temp.path() / "missing" / "quendrel.prom";
  });
  service->TimerTimer();
  EXPECT_TRUE(service->resultado_ultimo_ciclo().executado);
  EXPECT_EQ(service->resultado_ultimo_ciclo().linhas_de_erro, 0);
  EXPECT_EQ(store().Count("select count(*) from pedido where sincronizado = 'N'"), 0);
}

TEST_F(MetricasServicoTest, TheKeyMetricas) {
  const struct {
    const char* line;
    std::filesystem::path expected;
  } cases[] = {
      {"", ""},
      {"METRICAS=\n", ""},
      {"METRICAS=/var/lib/prometheus/node-exporter/quendrel.prom\n",
       "/var/lib/prometheus/node-exporter/quendrel.prom"},
      {"metricas=quendrel.prom\n", temp.path() / "quendrel.prom"},
  };
  for (const auto& c : cases) {
    // Each case rewrites MONITOR.INI and reads the configuration again on the same service.
    service->UsaArquivoIni(temp.Write("MONITOR.INI", std::string("[VELMORA]\n") + c.line));
    service->LeConfiguracao();
    EXPECT_EQ(service->configuracao().arquivo_metricas, c.expected) << c.line;
  }
}

// Binds port 0 to learn a port that is free now.
int FreePort() {
  // Binding to port 0 on loopback lets the kernel pick a port, and getsockname reads which one.
  // The socket is closed right away, so another process could take the port before node_exporter
  // binds it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  close(fd);
  return ntohs(address.sin_port);
}

// A node_exporter with only its textfile collector, on 127.0.0.1; ended with its owner.
class NodeExporter {
 public:
  NodeExporter(const std::filesystem::path& directory, int port) {
    const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(port);
    const std::string textfile = "--collector.textfile.directory=" + directory.string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // The child runs node_exporter from PATH with only the textfile collector on; if exec fails,
    // _exit(127) ends the child, so it never returns into the test.
    if (pid_ == 0) {
      execlp("prometheus-node-exporter", "prometheus-node-exporter", listen.c_str(),
             "--collector.disable-defaults", "--collector.textfile", textfile.c_str(),
             "--log.level=warn", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~NodeExporter() {
    // Ends and reaps the child, so each test leaves no exporter running.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  NodeExporter(const NodeExporter&) = delete;
  NodeExporter& operator=(const NodeExporter&) = delete;

 private:
  pid_t pid_;
};

TEST_F(MetricasServicoTest, NodeExporterServesTheMetrics) {
  LoadScenario(erp(), photos(), store());
  // The cycle runs before the exporter starts, so the metrics file is already in the collector's
  // directory.
  service->TimerTimer();
  const int port = FreePort();
  const NodeExporter exporter(temp.path(), port);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/metrics";
  // It listens once it has started: ask again until it answers, for at most a minute.
  CommandOutput scrape;
  // 120 attempts with a 500 ms pause each, about one minute plus the time of each curl.
  for (int attempt = 0; attempt < 120; ++attempt) {
    scrape = RunCommand("curl -sf --max-time 5 " + url);
    if (scrape.status == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_EQ(scrape.status, 0) << "node_exporter did not answer on " << url;
  const auto served = Samples(scrape.output);
  const auto written = FileSamples();
  for (const char* name : {"quendrel_up", "quendrel_rows_received_total{stage=\"orders\"}",
                           "quendrel_rows_sent_total{stage=\"delivery_fees\"}",
                           "quendrel_cycles_total{outcome=\"ok\"}"}) {
    ASSERT_EQ(served.count(name), 1u) << name << " not served:\n" << scrape.output;
    // Values are compared as numbers, since the exporter may print them differently from the file.
    EXPECT_EQ(std::stod(served.at(name)), std::stod(written.at(name))) << name;
  }
  EXPECT_EQ(std::stod(served.at("quendrel_rows_received_total{stage=\"orders\"}")), 2);
  EXPECT_EQ(served.count("node_textfile_scrape_error"), 1u);
  // A scrape error of 0 means node_exporter parsed the textfile.
  EXPECT_EQ(served.at("node_textfile_scrape_error"), "0") << scrape.output;
}

// The shipped MONITOR.INI: every key of the README's tables, each with its default.
TEST_F(MetricasServicoTest, ThePackagedConfigurationShowsEveryKeyWithItsDefault) {
  const std::string shipped = ReadFile(SourcePath("packaging/MONITOR.INI"));
  std::set<std::string> commented_keys;
  std::string uncommented;
  const std::regex key_line(";([A-Z_]+)=(.*)");
  std::istringstream lines(shipped);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // Lines like ";KEY=value" are the documented keys; any other line must be blank, a comment or
    // the [VELMORA] section header.
    if (std::regex_match(line, match, key_line)) {
      commented_keys.insert(match[1]);
      // The same line without its leading ';', so the template can be read as a real
      // configuration.
      uncommented += line.substr(1) + "\n";
    } else {
      EXPECT_TRUE(line.empty() || line[0] == ';' || line == "[VELMORA]") << line;
      uncommented += line + "\n";
    }
  }
  std::istringstream readme(ReadFile(SourcePath("README.md")));
  // README table rows start with "| `KEY` |" or "| `KEY` / `OTHER` |"; both names count as
  // documented.
  const std::regex key_row("\\| `([A-Z_]+)`( / `([A-Z_]+)`)? \\|.*");
  std::set<std::string> documented;
  for (std::string line; std::getline(readme, line);) {
    std::smatch match;
    if (std::regex_match(line, match, key_row)) {
      documented.insert(match[1]);
      if (match[3].matched) documented.insert(match[3]);
    }
  }
  // The template shows exactly the keys the README documents.
  EXPECT_EQ(commented_keys, documented);

  TcadQuendrel defaults(loop), from_template(loop);
  defaults.UsaArquivoIni(temp.path() / "none.ini");
  from_template.UsaArquivoIni(temp.Write("MONITOR.INI", uncommented));
  defaults.LeConfiguracao();
  from_template.LeConfiguracao();
  // Reading the uncommented template must give the same configuration as having no INI at all, so
  // every value shown in it is the default.
  EXPECT_TRUE(from_template.configuracao() == defaults.configuracao());
}

}  // namespace
}  // namespace quendrel::testing
