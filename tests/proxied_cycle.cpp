#include "tests/proxied_cycle.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <utility>

#include "tests/scenario.h"

namespace quendrel::testing {
namespace {

// Seconds an /ONCE run may take before it counts as hung and is killed.
constexpr double kRunLimit = 60;
constexpr const char* kLimits = "TEMPOLIMITE_CONEXAO=5\nTEMPOLIMITE_LEITURA=20\n";

}  // namespace

void EditsBesideTheCycle::Start(std::function<void()> edits) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.emplace_back([this, done, edits = std::move(edits)] {
    try {
      edits();
    } catch (const std::exception& e) {
      const std::lock_guard lock(mutex_);
      failures_.push_back(std::string("an edit failed: ") + e.what());
    }
    *done = true;
  });
  for (int waited_ms = 0; !*done && waited_ms < 300; ++waited_ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<std::string> EditsBesideTheCycle::Join() {
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  const std::lock_guard lock(mutex_);
  return std::exchange(failures_, {});
}

void ProxiedCycleTest::SetUp() {
  ServiceTest::SetUp();
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  dir_ = (std::filesystem::temp_directory_path() /
          ("quendrel-" + std::string(test->test_suite_name()) + "-" + std::to_string(getpid())))
             .string();
  proxy_ = std::make_unique<FaultProxy>(std::vector{TestServer().port, StoreServer().port});
  admin_ = std::make_unique<AdminConnections>();
  flush_ = std::make_unique<RelaxedLogFlush>(admin_->internal);
  data_ = std::make_unique<ScenarioData>(*admin_, false);
}

void ProxiedCycleTest::TearDown() {
  flush_.reset();
  proxy_.reset();
  std::filesystem::remove_all(dir_);
  ServiceTest::TearDown();
}

void ProxiedCycleTest::WriteInis(const std::string& extra) {
  proxied_ini_ = WriteTestIni(
      dir_ + "/proxied",
      kLimits + extra + "HOST=127.0.0.1\nPORTA=" + std::to_string(proxy_->port(kStoreSide)) +
          "\nHOST_I=127.0.0.1\nPORTA_I=" + std::to_string(proxy_->port(kInternalSide)) + "\n");
  direct_ini_ = WriteTestIni(dir_ + "/direct", kLimits + extra);
}

int ProxiedCycleTest::Once(const std::string& ini) {
  return RunService({"/ONCE", "/CONFIG", ini}, dir_ + "/output.txt", kRunLimit);
}

std::string ProxiedCycleTest::Output(std::size_t limit) const {
  return ReadFile(dir_ + "/output.txt", limit);
}

}  // namespace quendrel::testing
