// A floor for any setting: what the service's three connections sent in one run of a
// stage, recorded whole by a proxy in front of the server, sent again over bare
// Connector/C in the order it arrived. Sessions the service opened before the run are
// opened before the timing; sessions it opened during the run are opened within it, as
// the service's were. The service's table metadata reads are left out, as every floor
// leaves them out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/raw.h"
#include "bench/stage.h"
#include "tests/fault_proxy.h"

namespace quendrel::bench {

class ReplayFloor {
 public:
  // Runs the stage once through the service, its connections led through a recording
  // proxy, and keeps what they sent. The service's connections point at the server
  // again afterwards.
  static ReplayFloor Record(Stage& stage, Env& env);

  // Untimed: opens the sessions that were open when the run began and sends what they
  // sent before it.
  void Prepare(const Server& server);
  // Timed: sends what was sent during the run; returns the statements sent.
  std::uint64_t Run();
  // Untimed: closes every session.
  void Release();

 private:
  using Step = testing::FaultProxy::Recorded;  // its upstream: the service's connection
  std::uint64_t Replay(const std::vector<Step>& steps);

  std::vector<std::string> databases_;  // by the service's connection: ERP, photos, store
  std::vector<Step> before_, during_;
  Server server_;
  std::map<std::uint64_t, std::unique_ptr<RawConnection>> sessions_;
};

}  // namespace quendrel::bench
