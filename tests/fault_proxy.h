// A small TCP proxy between the service and the MariaDB server that counts the
// statements of every connection and fails one of them on purpose.
//
// Why a proxy and not a seam in db/: the proxy lets the real executable run unchanged,
// through the real client library, and its faults are real lost connections. The
// connector reports them with its own error codes, the db layer drops the session as it
// would in the field, and in the "answer lost" mode the server has really applied the
// statement (and committed it, every statement being autocommitted) before the client
// loses it. A seam inside db/ would have to imitate all three, would leave the session
// intact behind the fake error, and would put a test hook into the service's own code.
// The price is a little protocol knowledge: the proxy reads the client's packets
// (3-byte little-endian payload length, 1-byte sequence id, payload) and counts those
// that start a command (sequence id 0) with the command byte COM_QUERY (0x03), the only
// command the db layer sends for a statement. Handshake packets carry sequence ids of 1
// and more, so they are never counted. Server packets pass through untouched. TLS would
// hide the packets, so the connections through the proxy run without it.
//
// Threads: one thread of the proxy's own serves every connection, in the order the
// bytes arrive; the methods may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quendrel::testing {

enum class FaultMode {
  // The statement never reaches the server; both sockets are closed at once, so the
  // client sees a lost connection while it waits for the answer.
  kNeverReaches,
  // The statement reaches the server and takes effect; once the server's answer begins
  // to arrive (or after a few seconds) both sockets are closed and the client never
  // reads the answer.
  kAnswerLost,
};

const char* FaultModeName(FaultMode mode);

class FaultProxy {
 public:
  // Listens on 127.0.0.1 on a port chosen by the system and forwards every connection
  // to 127.0.0.1:`upstream_port`.
  explicit FaultProxy(unsigned int upstream_port);
  // One listening port per upstream server, in the same order; the statements of all of
  // them are counted in one sequence, in the order they arrive.
  explicit FaultProxy(const std::vector<unsigned int>& upstream_ports);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // The port that leads to upstream `which`.
  unsigned int port(std::size_t which = 0) const { return listeners_.at(which).port; }

  // Fails the statement with this number (1 for the first statement seen since the last
  // Reset), once. 0 disarms.
  void Arm(std::uint64_t statement, FaultMode mode);
  // Fails the statement with this number among those sent to upstream `which` (1 for the
  // first since the last Reset), once: each connection's statements come in a fixed order,
  // while two connections working at once interleave theirs differently from run to run.
  void Arm(std::size_t which, std::uint64_t statement, FaultMode mode);
  // Called on the proxy's thread with each statement's number and text (cut as texts()
  // keeps it), before the statement is forwarded or failed.
  using StatementHook = std::function<void(std::uint64_t, const std::string&)>;
  void SetStatementHook(StatementHook hook);
  // Holds every packet of a client for `delay` before forwarding it, as a link that far
  // away would. The proxy forwards one packet at a time, so the delay models one link
  // for all its connections. 0 (the start) forwards at once.
  void SetDelay(std::chrono::microseconds delay);
  // Counter to 0, recorded texts cleared, fault disarmed. Open connections stay.
  void Reset();

  // Statements seen since the last Reset.
  std::uint64_t statements() const;
  // Whether the armed fault has been injected.
  bool injected() const;
  // The statements seen since the last Reset, in order, each cut to its first 300 bytes.
  std::vector<std::string> texts() const;
  // For each of those, the upstream it went to (its index in the constructor's list).
  std::vector<std::size_t> upstreams() const;

  // What the clients sent, kept whole and in the order it arrived while recording: each
  // session's start (the proxy accepted it), its statements, and its end (COM_QUIT). A
  // statement is one packet: the db layer keeps statements under max_allowed_packet.
  struct Recorded {
    enum class Kind { kConnect, kStatement, kQuit };
    Kind kind = Kind::kStatement;
    std::size_t upstream = 0;
    std::uint64_t session = 0;  // numbered from 1 in the order the proxy accepted them
    std::string text;           // a statement's text
  };
  // Drops what was recorded and records from now on.
  void StartRecording();
  // Stops recording; what was recorded since the start.
  std::vector<Recorded> StopRecording();

 private:
  struct Pair;
  struct Listener {
    int socket = -1;
    unsigned int port = 0;
    unsigned int upstream_port = 0;
    std::size_t index = 0;
  };
  void Serve();
  void Accept(const Listener& listener);
  // Handles the complete packets that the client has sent; false when the pair closed.
  bool FromClient(Pair& pair);

  std::vector<Listener> listeners_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};

  mutable std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::uint64_t target_ = 0;
  // With a target upstream, target_ counts the statements sent to it alone.
  std::optional<std::size_t> target_upstream_;
  std::vector<std::uint64_t> count_by_upstream_;
  FaultMode mode_ = FaultMode::kNeverReaches;
  bool injected_ = false;
  std::vector<std::string> texts_;
  std::vector<std::size_t> upstreams_;
  StatementHook hook_;
  std::chrono::microseconds delay_{0};
  bool recording_ = false;
  std::vector<Recorded> recorded_;
  std::uint64_t sessions_ = 0;

  std::vector<Pair> pairs_;  // touched by the proxy's thread only
  std::thread thread_;
};

}  // namespace quendrel::testing
