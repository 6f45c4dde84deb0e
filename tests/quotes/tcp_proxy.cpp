/*
 * Forwards TCP connections from a loopback port to the cluster's Unix socket, and can cut, stall
 * or refuse them on command; FaultCluster builds connection URIs for that cluster and restarts or
 * freezes it through shell commands. One thread running Run owns every link, while the test thread
 * steers it through shared state: a one-shot trigger, a mode and a fired_ flag guarded by mutex_,
 * and the drop_ and stop_ flags. When arms a trigger that Run checks against each client-to-server
 * chunk. DropAll returns only after Run has closed every open link.
 */
#include "tcp_proxy.hpp"

#include "data/postgres/pg_db.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace belvane::test {

TcpProxy::TcpProxy(std::string upstreamSocket) : upstream_(std::move(upstreamSocket)) {
  // Close on exec: a server the tests restart must not inherit the links.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // at{} leaves sin_port at zero, so the kernel picks a free port, which getsockname reads back
  // into port_.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  auto* address = reinterpret_cast<sockaddr*>(&at);
  if (::bind(listener_, address, size) || ::listen(listener_, 64) ||
      ::getsockname(listener_, address, &size))
    throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
  port_ = ntohs(at.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TcpProxy::~TcpProxy() {
  // Run checks stop_ once per loop, and poll waits at most 20 ms, so join returns soon after.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void TcpProxy::DropAll() {
  // Run clears drop_ only after closing every link, so by the time this returns no earlier
  // connection survives.
  for (drop_ = true; drop_;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TcpProxy::When(std::string text, Act act, Mode then, std::string after) {
  std::lock_guard lock(mutex_);
  // Re-arming clears fired_, so fired_ then tells only whether this new trigger went off.
  fired_ = false;
  trigger_ = Trigger{std::move(text), std::move(after), act, then};
}

void TcpProxy::Run() {
  struct Link {
    int fd[2]; // the client's, the server's
    bool stalled = false, primed = false;
  };
  std::vector<Link> links;
  const auto close = [](Link& link) {
    for (const int fd : link.fd) {
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  };
  // Passes `n` bytes on from side `from`; false when the link is to go.
  const auto pass = [&](Link& link, int from, const char* data, long n) {
    // A send that takes only part of the chunk counts as failure, and the link is closed.
    const auto send = [&] {
      return ::send(link.fd[1 - from], data, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
    };
    std::lock_guard lock(mutex_);
    const std::string_view message(data, static_cast<size_t>(n));
    // Server-to-client bytes are never matched against a trigger.
    if (from == 1 || !trigger_) return send();
    // primed sticks to the link, so with after "quote_leases" and text "COMMIT" only a COMMIT on a
    // link that has already sent quote_leases fires.
    link.primed = link.primed || (!trigger_->after.empty() &&
                                  message.find(trigger_->after) != std::string_view::npos);
    if (message.find(trigger_->text) == std::string_view::npos ||
        !(trigger_->after.empty() || link.primed))
      return send();
    // Clearing the trigger makes it fire once, on the first link that matches.
    const Trigger t = *std::exchange(trigger_, std::nullopt);
    mode_ = t.then;
    // DropBefore never sends and returns false; DropAfter sends, then returns false, so the server
    // got the message and the link closes; StallAfter sends and keeps the link but no longer reads
    // it.
    const bool sent = t.act != Act::DropBefore && send();
    fired_ = true;
    link.stalled = t.act == Act::StallAfter;
    return sent && link.stalled;
  };
  char buffer[65536];
  while (!stop_) {
    if (drop_) {
      for (Link& link : links)
        close(link);
      links.clear();
      drop_ = false;
    }
    std::vector<pollfd> ready{{listener_, POLLIN, 0}};
    for (const Link& link : links)
      for (const int fd : link.fd)
        ready.push_back({fd, link.stalled || mode_ == Mode::Stall ? short(0) : short(POLLIN), 0});
    // A stalled link that hung up still wakes poll: wait a moment then.
    if (::poll(ready.data(), ready.size(), 20) <= 0) continue;
    if (std::none_of(ready.begin(), ready.end(),
                     [](const pollfd& p) { return p.revents & POLLIN; }))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<Link> kept;
    for (size_t i = 0; i < links.size(); ++i) {
      bool keep = true;
      for (int side = 0; side < 2 && keep; ++side) {
        // Slot 0 of ready is the listener, followed by two slots per link in the order of links.
        if (!(ready[1 + 2 * i + side].revents & POLLIN)) continue;
        const long n = ::read(links[i].fd[side], buffer, sizeof buffer);
        // A read of 0 (peer closed) or -1 closes both sides of the link.
        keep = n > 0 && pass(links[i], side, buffer, n);
      }
      if (keep)
        kept.push_back(links[i]);
      else
        close(links[i]);
    }
    links = std::move(kept);
    if (!(ready[0].revents & POLLIN)) continue;
    Link link{{::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC),
               ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)}};
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::strncpy(to.sun_path, upstream_.c_str(), sizeof to.sun_path - 1);
    // In Refuse mode the accepted client is closed at once, just as when the server's socket
    // cannot be reached.
    if (mode_ != Mode::Refuse &&
        ::connect(link.fd[1], reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
      links.push_back(link);
    else
      close(link);
  }
  for (Link& link : links)
    close(link);
}

FaultCluster FaultCluster::FromEnvironment() {
  const char* env = std::getenv("BELVANE_FAULT_PG");
  const std::string at = env ? env : "";
  // The variable holds the socket directory, a space, then the port; everything before the first
  // space becomes dir.
  if (at.find(' ') == std::string::npos)
    throw std::runtime_error("BELVANE_FAULT_PG is not set: run these tests through ctest");
  return {at.substr(0, at.find(' ')), at.substr(at.find(' ') + 1)};
}

std::string FaultCluster::Direct(const std::string& schema) const {
  // Connects through the cluster's socket directory, bypassing the proxy.
  return "postgresql:///catalogue?host=" + dir + "&port=" + port +
         "&user=postgres&options=-csearch_path%3D" + schema;
}

std::string FaultCluster::Through(const TcpProxy& proxy, const std::string& schema,
                                  const std::string& options) const {
  // Callers append their own URL-encoded "%20-c..." settings after search_path.
  return "postgresql://postgres@127.0.0.1:" + std::to_string(proxy.Port()) +
         "/catalogue?connect_timeout=2&options=-csearch_path%3D" + schema + options;
}

std::string FaultCluster::NewSchema(const std::string& tag) const {
  static std::atomic<int> counter{0};
  // The pid and counter keep schemas distinct across test processes and calls, giving for example
  // "f_4242_1".
  const std::string schema = tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  data::postgres::Connection(Direct("public")).Exec("CREATE SCHEMA " + schema);
  return schema;
}

void FaultCluster::Restart() const {
  const std::string command =
      std::string("bash '") + BELVANE_PG_CLUSTER_SCRIPT + "' restart '" + dir + "' >/dev/null";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("the fault cluster did not restart: " + command);
}

void FaultCluster::Freeze(bool frozen) const {
  const std::string signal = frozen ? "STOP" : "CONT";
  // The postmaster's children are signalled before the postmaster itself, and the command's exit
  // status comes only from that last kill.
  const std::string command = "pid=$(head -1 '" + dir + "/data/postmaster.pid') && pkill -" +
                              signal + " -P $pid; kill -" + signal + " $pid";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("the fault cluster could not be signalled: " + command);
}

} // namespace belvane::test
