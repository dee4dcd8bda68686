// A fixture for the tests that run the real executable's cycles (/ONCE) over the
// reference scenario, through FaultProxy or straight to the server, and check the
// invariants after them.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fault_proxy.h"
#include "tests/figures.h"
#include "tests/invariants.h"
#include "tests/scenario_data.h"
#include "tests/service_fixture.h"
#include "tests/service_process.h"

namespace quendrel::testing {

// Edits made beside a statement the fault proxy holds, each batch on a thread of its own:
// an edit that waits for a row the cycle has locked (a flag being written) lets the
// statement go on and lands after the cycle's commit, as the shop's own edit would.
class EditsBesideTheCycle {
 public:
  EditsBesideTheCycle() = default;
  ~EditsBesideTheCycle() { Join(); }
  EditsBesideTheCycle(const EditsBesideTheCycle&) = delete;
  EditsBesideTheCycle& operator=(const EditsBesideTheCycle&) = delete;

  // Starts `edits` and waits until they are done, or at most 300 ms.
  void Start(std::function<void()> edits);
  // Waits for every batch; the messages of those that failed.
  std::vector<std::string> Join();

 private:
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::vector<std::string> failures_;
};

class ProxiedCycleTest : public ServiceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The proxy's port to each server.
  static constexpr std::size_t kInternalSide = 0;
  static constexpr std::size_t kStoreSide = 1;

  // Writes the configuration of both kinds of run, with `extra` lines: proxied_ini_ (both
  // servers through the proxy) and direct_ini_. Every run gets limits, so that a hang
  // shows up as a failed run and not as a stuck test.
  void WriteInis(const std::string& extra = "");
  // One /ONCE run; its exit status, -1 when it hung and was killed. Its output is in
  // Output().
  int Once(const std::string& ini);
  std::string Output(std::size_t limit = 600) const;

  std::string dir_;
  std::unique_ptr<FaultProxy> proxy_;
  std::string proxied_ini_, direct_ini_;
  std::unique_ptr<AdminConnections> admin_;
  std::unique_ptr<RelaxedLogFlush> flush_;
  std::unique_ptr<ScenarioData> data_;
};

}  // namespace quendrel::testing
