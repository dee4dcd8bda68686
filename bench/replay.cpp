/*
 * Builds a stage's floor by recording, through a proxy, the statements the service's three
 * connections send, then sending them again over bare sessions. Record keeps the preparation's
 * steps apart from the run's. Prepare replays the first untimed, Run replays the second and counts
 * its statements, and Release closes the sessions left open.
 */
#include "bench/replay.h"

#include <array>
#include <functional>
#include <memory>
#include <utility>

namespace quendrel::bench {
namespace {

// The service's three connections led through a proxy for as long as this lives.
class ThroughProxy {
 public:
  explicit ThroughProxy(TcadQuendrel& s) : connections_{s.con, s.con_fotos, s.con_externo} {
    std::vector<unsigned int> upstreams;
    for (db::Connection& connection : connections_) {
      // The saved settings let the destructor restore each connection. Their ports become the
      // proxy's upstreams in connection order, so proxy port i leads to the server of connection
      // i.
      saved_.push_back(connection.settings());
      upstreams.push_back(connection.settings().port);
    }
    proxy_ = std::make_unique<testing::FaultProxy>(upstreams);
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      // Each connection is closed before its address changes, here and again in the destructor.
      connections_[i].get().Disconnect();
      connections_[i].get().settings().host = "127.0.0.1";
      connections_[i].get().settings().port = proxy_->port(i);
    }
  }
  ~ThroughProxy() {
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      connections_[i].get().Disconnect();
      connections_[i].get().settings() = saved_[i];
    }
  }
  ThroughProxy(const ThroughProxy&) = delete;
  ThroughProxy& operator=(const ThroughProxy&) = delete;

  testing::FaultProxy& proxy() { return *proxy_; }
  // The database of each connection, in the proxy's upstream order.
  std::vector<std::string> Databases() const {
    std::vector<std::string> databases;
    for (const db::ConnectionSettings& settings : saved_) databases.push_back(settings.database);
    return databases;
  }

 private:
  std::array<std::reference_wrapper<db::Connection>, 3> connections_;
  std::vector<db::ConnectionSettings> saved_;
  std::unique_ptr<testing::FaultProxy> proxy_;
};

// What was recorded, the metadata reads left out.
std::vector<testing::FaultProxy::Recorded> WithoutMetadataReads(
    std::vector<testing::FaultProxy::Recorded> recorded) {
  // The service's COLUMNS reads are left out of the floor, since the benchmark expects the service
  // to send exactly that many more statements.
  std::erase_if(recorded, [](const testing::FaultProxy::Recorded& step) {
    return step.kind == testing::FaultProxy::Recorded::Kind::kStatement &&
           step.text.find("FROM information_schema.COLUMNS") != std::string::npos;
  });
  return recorded;
}

}  // namespace

ReplayFloor ReplayFloor::Record(Stage& stage, Env& env) {
  ThroughProxy through(*env.service);
  ReplayFloor floor;
  floor.databases_ = through.Databases();
  stage.Reset(env);
  through.proxy().StartRecording();
  stage.PrepareOurs(env);
  floor.before_ = WithoutMetadataReads(through.proxy().StopRecording());
  through.proxy().StartRecording();
  stage.RunOurs(env);
  floor.during_ = WithoutMetadataReads(through.proxy().StopRecording());
  // Checking the result leaves no floor recorded from a run that went wrong.
  stage.Check(env);
  return floor;
}

std::uint64_t ReplayFloor::Replay(const std::vector<Step>& steps) {
  std::uint64_t statements = 0;
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Kind::kConnect:
        // A session number from the recording maps to a fresh multi-statement session on the
        // database its upstream served, so each statement goes to the session it was recorded on.
        sessions_[step.session] =
            std::make_unique<RawConnection>(server_, databases_.at(step.upstream), true);
        break;
      case Step::Kind::kStatement:
        sessions_.at(step.session)->Exec(step.text);
        ++statements;
        break;
      case Step::Kind::kQuit:
        sessions_.erase(step.session);
        break;
    }
  }
  return statements;
}

void ReplayFloor::Prepare(const Server& server) {
  server_ = server;
  Replay(before_);
}

std::uint64_t ReplayFloor::Run() { return Replay(during_); }

void ReplayFloor::Release() { sessions_.clear(); }

}  // namespace quendrel::bench
