// The host's edges shared by both systems: start-up tried again with a growing delay, a
// port that is not a number, and the lifecycle's stop row.
#include "service/host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenario.h"
#include "tests/temp_dir.h"
#include "text/convert.h"

namespace quendrel::testing {
namespace {

TEST(StartRetryDelay, DoublesFromThirtySecondsUpToFifteenMinutes) {
  const struct {
    int failed_starts;
    long seconds;
  } cases[] = {{1, 30},  {2, 60},  {3, 120}, {4, 240},      {5, 480},
               {6, 900}, {7, 900}, {8, 900}, {1000000, 900}};
  for (const auto& c : cases) {
    EXPECT_EQ(service::StartRetryDelay(c.failed_starts).count(), c.seconds) << c.failed_starts;
  }
}

class HostTest : public ServiceTest {};

TEST_F(HostTest, PortThatIsNotANumberIsAConfigurationError) {
  const struct {
    const char* ini_extra;
    const char* message;
  } cases[] = {
      {"PORTA=abc\n", "PORTA=abc"},   {"PORTA_I=abc\n", "PORTA_I=abc"},
      {"PORTA_I=\n", "PORTA_I="},     {"PORTA=65536\n", "PORTA=65536"},
      {"PORTA_I=-1\n", "PORTA_I=-1"},
  };
  const TempDir temp;
  for (const auto& c : cases) {
    const std::string ini = WriteTestIni(temp.str(), c.ini_extra);
    service->UsaArquivoIni(ini);
    const auto error = [&]() -> std::string {
      try {
        service->LeConfiguracao();
      } catch (const text::ConversionError& e) {
        return e.what();
      }
      return "no conversion error";
    };
    EXPECT_EQ(error(), std::string(c.message) + " in " + ini +
                           " is not allowed: give a port number, 0 to 65535");
    EXPECT_EQ(service::CallServiceStart(*service), service::kExitConfig) << c.ini_extra;
    EXPECT_TRUE(LogRows().empty()) << c.ini_extra << ": no connection was tried";
  }
}

// A stop requested before the lifecycle starts is seen at the first chance: after a good
// start-up, as the service's stop; while waiting to try a failed start-up again, at once.
TEST_F(HostTest, LifecycleStopsAfterStartUpOrWhileWaitingToTryAgain) {
  const struct {
    const char* label;
    const char* ini_extra;
    std::vector<std::string> rows;
  } cases[] = {
      {"started",
       "TEMPOFORCADEVENDA=3600000\n",
       {"Conectado interno", "Conectado foto", "Conectado externo", "PAROU SERVICO"}},
      {"store down: no stop row, the service never ran",
       "PORTA=1\n",
       {"Conectado interno", "Conectado foto"}},
  };
  const TempDir temp;
  for (const auto& c : cases) {
    erp().Exec("delete from log_monitor");
    platform::MainLoop case_loop;  // a terminated loop has no way back: one per case
    TcadQuendrel case_service(case_loop);
    case_service.UsaArquivoIni(WriteTestIni(temp.str(), c.ini_extra));
    service::StopRequest stop;
    stop.Raise();
    EXPECT_EQ(service::RunLifecycle(case_service, case_loop, stop), service::kExitOk) << c.label;
    EXPECT_EQ(LogRows(), c.rows) << c.label;
  }
}

}  // namespace
}  // namespace quendrel::testing
