/*
 * A TCP proxy on one thread of its own that counts the client's query packets and fails one of
 * them. Serve polls a wake pipe, every listener and both sockets of every pair. Accept pairs each
 * new client with a fresh upstream connection. FromClient cuts the client's bytes into whole
 * packets, numbers the queries under mutex_, and then forwards the packet, closes the pair before
 * forwarding, or forwards it and swallows the answer. The public methods touch only the state
 * behind mutex_, while pairs_ stays on the proxy's thread. Reset disarms, so Arm must come after
 * it.
 */
#include "tests/fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quendrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char kComQuit = 0x01;
constexpr unsigned char kComQuery = 0x03;
// Three bytes of little-endian payload length and one byte of sequence id precede every packet's
// payload.
constexpr std::size_t kHeader = 4;
// texts_ keeps only this many bytes of a statement, while recorded_ keeps the whole text.
constexpr std::size_t kKeptText = 300;
// How long the "answer lost" mode waits for the server's answer before it closes anyway.
constexpr auto kAnswerWait = std::chrono::seconds(5);

// Called only from the constructor, so a failed socket setup reaches the test as an exception
// before the thread starts.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("fault proxy: " + what + ": " + std::strerror(errno));
}

// Loops over partial sends and retries on EINTR. MSG_NOSIGNAL turns a peer that has gone away into
// a false return instead of SIGPIPE.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// A blocking connect made on the proxy's thread. It returns -1 when the server refuses, and Accept
// then drops the client.
int ConnectUpstream(unsigned int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

const char* FaultModeName(FaultMode mode) {
  return mode == FaultMode::kNeverReaches ? "never reaches the server"
                                          : "takes effect, answer lost";
}

// A client connection and its own upstream connection. A client of -1 marks the pair closed, and
// Serve erases it at the end of its pass.
struct FaultProxy::Pair {
  int client = -1;
  int server = -1;
  std::size_t upstream = 0;  // the listener's index
  std::uint64_t session = 0;
  std::string pending;  // client bytes not yet forming a whole packet
  bool dropping = false;
  Clock::time_point deadline{};

  // Both descriptors become -1, so a second call closes nothing twice.
  void Close() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
    client = server = -1;
  }
};

FaultProxy::FaultProxy(unsigned int upstream_port)
    : FaultProxy(std::vector<unsigned int>{upstream_port}) {}

// Each listener binds port 0 and reads the port the system gave it back through getsockname. The
// thread starts last, because Serve reads listeners_ without the lock.
FaultProxy::FaultProxy(const std::vector<unsigned int>& upstream_ports) {
  for (const unsigned int upstream_port : upstream_ports) {
    Listener listener;
    listener.upstream_port = upstream_port;
    listener.index = listeners_.size();
    listener.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener.socket < 0) Fail("socket");
    listeners_.push_back(listener);
    const int one = 1;
    ::setsockopt(listener.socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      Fail("bind");
    }
    if (::listen(listener.socket, 64) != 0) Fail("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listener.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      Fail("getsockname");
    }
    listeners_.back().port = ntohs(address.sin_port);
  }
  if (::pipe2(wake_, O_CLOEXEC) != 0) Fail("pipe");
  thread_ = std::thread([this] { Serve(); });
}

// The pipe byte ends the thread's poll at once. The thread is joined before any socket is closed,
// so it never polls a closed descriptor.
FaultProxy::~FaultProxy() {
  stopping_ = true;
  const char byte = 0;
  if (::write(wake_[1], &byte, 1) < 0) {
    // The thread still notices within its poll interval.
  }
  thread_.join();
  for (Pair& pair : pairs_) pair.Close();
  for (const Listener& listener : listeners_) ::close(listener.socket);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

// Counts against every statement since the last Reset. It clears injected_ so that the new fault
// reports on its own.
void FaultProxy::Arm(std::uint64_t statement, FaultMode mode) {
  const std::lock_guard lock(mutex_);
  target_ = statement;
  target_upstream_.reset();
  mode_ = mode;
  injected_ = false;
}

// Counts only statements sent to upstream `which`. For example, a target of 2 on upstream 1 fails
// the second query seen on upstream 1, however many went to upstream 0.
void FaultProxy::Arm(std::size_t which, std::uint64_t statement, FaultMode mode) {
  const std::lock_guard lock(mutex_);
  target_ = statement;
  target_upstream_ = which;
  mode_ = mode;
  injected_ = false;
}

void FaultProxy::SetStatementHook(StatementHook hook) {
  const std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void FaultProxy::SetDelay(std::chrono::microseconds delay) {
  const std::lock_guard lock(mutex_);
  delay_ = delay;
}

// Session numbers, recording, hook, delay and mode are kept.
void FaultProxy::Reset() {
  const std::lock_guard lock(mutex_);
  count_ = 0;
  count_by_upstream_.clear();
  target_ = 0;
  target_upstream_.reset();
  injected_ = false;
  texts_.clear();
  upstreams_.clear();
}

std::uint64_t FaultProxy::statements() const {
  const std::lock_guard lock(mutex_);
  return count_;
}

bool FaultProxy::injected() const {
  const std::lock_guard lock(mutex_);
  return injected_;
}

std::vector<std::string> FaultProxy::texts() const {
  const std::lock_guard lock(mutex_);
  return texts_;
}

void FaultProxy::StartRecording() {
  const std::lock_guard lock(mutex_);
  recorded_.clear();
  recording_ = true;
}

std::vector<FaultProxy::Recorded> FaultProxy::StopRecording() {
  const std::lock_guard lock(mutex_);
  recording_ = false;
  return std::exchange(recorded_, {});
}

std::vector<std::size_t> FaultProxy::upstreams() const {
  const std::lock_guard lock(mutex_);
  return upstreams_;
}

// Session numbers are taken under the lock because recorded_ is read from the test's thread.
void FaultProxy::Accept(const Listener& listener) {
  const int client = ::accept4(listener.socket, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  const int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const int server = ConnectUpstream(listener.upstream_port);
  if (server < 0) {
    ::close(client);  // the server is down: the client sees a refused connection
    return;
  }
  Pair pair;
  pair.client = client;
  pair.server = server;
  pair.upstream = listener.index;
  {
    const std::lock_guard lock(mutex_);
    pair.session = ++sessions_;
    if (recording_) {
      recorded_.push_back({Recorded::Kind::kConnect, pair.upstream, pair.session, {}});
    }
  }
  pairs_.push_back(std::move(pair));
}

// Example: the bytes 09 00 00 00, then 03 and "SELECT 1" make a payload of 9 and a packet of 13.
// The packet is a query numbered here, with the text "SELECT 1". A packet cut short waits in
// pending for the next recv.
bool FaultProxy::FromClient(Pair& pair) {
  while (pair.pending.size() >= kHeader) {
    const auto* header = reinterpret_cast<const unsigned char*>(pair.pending.data());
    const std::size_t payload = header[0] | (header[1] << 8) | (header[2] << 16);
    const std::size_t size = kHeader + payload;
    if (pair.pending.size() < size) break;
    // Only a command's first packet has sequence id 0, so handshake packets are never counted.
    const bool query = header[3] == 0 && payload >= 1 && header[4] == kComQuery;
    if (header[3] == 0 && payload >= 1 && header[4] == kComQuit) {
      const std::lock_guard lock(mutex_);
      if (recording_) {
        recorded_.push_back({Recorded::Kind::kQuit, pair.upstream, pair.session, {}});
      }
    }
    bool fail = false;
    FaultMode mode = FaultMode::kNeverReaches;
    std::chrono::microseconds delay{0};
    {
      const std::lock_guard lock(mutex_);
      delay = delay_;
    }
    // The sleep blocks the only thread, so every connection stalls behind this packet.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (query) {
      StatementHook hook;
      std::uint64_t number = 0;
      // The text skips the command byte and is cut to kKeptText.
      std::string text = pair.pending.substr(kHeader + 1, std::min(payload - 1, kKeptText));
      {
        const std::lock_guard lock(mutex_);
        number = ++count_;
        texts_.push_back(text);
        upstreams_.push_back(pair.upstream);
        if (count_by_upstream_.size() <= pair.upstream) {
          count_by_upstream_.resize(pair.upstream + 1, 0);
        }
        const std::uint64_t of_upstream = ++count_by_upstream_[pair.upstream];
        // A target of 0 is disarmed. Because the counters only grow, a target matches once without
        // being cleared.
        fail = target_ != 0 &&
               (target_upstream_ ? *target_upstream_ == pair.upstream && of_upstream == target_
                                 : number == target_);
        mode = mode_;
        if (fail) injected_ = true;
        hook = hook_;
        if (recording_) {
          recorded_.push_back({Recorded::Kind::kStatement, pair.upstream, pair.session,
                               pair.pending.substr(kHeader + 1, payload - 1)});
        }
      }
      // Called outside the lock, so a hook that calls statements() or texts() does not block on
      // mutex_.
      if (hook) hook(number, text);
    }
    // The packet is never sent, and the client, waiting for its answer, sees the connection drop.
    if (fail && mode == FaultMode::kNeverReaches) {
      pair.Close();
      return false;
    }
    if (!SendAll(pair.server, pair.pending.data(), size)) {
      pair.Close();
      return false;
    }
    pair.pending.erase(0, size);
    // The statement has gone to the server. Later client bytes are ignored, and the first bytes of
    // the answer close the pair.
    if (fail) {
      // The client sends nothing more before it has read the answer.
      pair.dropping = true;
      pair.deadline = Clock::now() + kAnswerWait;
      pair.pending.clear();
      return true;
    }
  }
  return true;
}

// Each pass rebuilds the poll set as the wake pipe, the listeners, and then a client and server
// entry for each pair.
void FaultProxy::Serve() {
  std::vector<pollfd> fds;
  char buffer[65536];
  while (!stopping_) {
    fds.clear();
    fds.push_back({wake_[0], POLLIN, 0});
    for (const Listener& listener : listeners_) fds.push_back({listener.socket, POLLIN, 0});
    auto timeout = std::chrono::milliseconds(200);
    const auto now = Clock::now();
    for (const Pair& pair : pairs_) {
      fds.push_back({pair.client, POLLIN, 0});
      fds.push_back({pair.server, POLLIN, 0});
      if (pair.dropping) {
        timeout = std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::max(pair.deadline - now, Clock::duration::zero())));
      }
    }
    // The +1 keeps a deadline under a millisecond, cast down to 0, from turning into a busy loop.
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()) + 1);
    if (ready < 0 && errno != EINTR) break;
    if (stopping_) break;
    const std::size_t first_pair = 1 + listeners_.size();
    // Pairs accepted just now were not polled; only the polled ones are looked at.
    const std::size_t polled = (fds.size() - first_pair) / 2;
    for (std::size_t i = 0; ready > 0 && i < listeners_.size(); ++i) {
      if ((fds[1 + i].revents & POLLIN) != 0) Accept(listeners_[i]);
    }
    for (std::size_t i = 0; i < polled; ++i) {
      Pair& pair = pairs_[i];
      const short client_events = fds[first_pair + 2 * i].revents;
      const short server_events = fds[first_pair + 1 + 2 * i].revents;
      if (pair.client >= 0 && client_events != 0) {
        const ssize_t got = ::recv(pair.client, buffer, sizeof buffer, 0);
        if (got <= 0) {
          pair.Close();
        } else if (!pair.dropping) {
          pair.pending.append(buffer, static_cast<std::size_t>(got));
          FromClient(pair);
        }
      }
      // A hangup reads as 0 and closes the pair, so a closed server also ends the client's side.
      if (pair.server >= 0 && server_events != 0) {
        const ssize_t got = ::recv(pair.server, buffer, sizeof buffer, 0);
        // The answer to the failed statement has begun: it is never delivered.
        if (got <= 0 || pair.dropping ||
            !SendAll(pair.client, buffer, static_cast<std::size_t>(got))) {
          pair.Close();
        }
      }
      // The server gave no answer within kAnswerWait, so the client is cut off anyway.
      if (pair.dropping && pair.client >= 0 && Clock::now() >= pair.deadline) pair.Close();
    }
    // Erasing waits until after the loop so that indices into fds stay aligned with pairs_.
    pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                                [](const Pair& pair) { return pair.client < 0; }),
                 pairs_.end());
  }
}

}  // namespace quendrel::testing
