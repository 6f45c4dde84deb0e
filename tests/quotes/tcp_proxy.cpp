#include "tcp_proxy.hpp"

#include "data/postgres/pg_db.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace belvane::test {

struct TcpProxy::Link {
  int client = -1, server = -1;
  unsigned generation = 0;
  bool stalled = false, primed = false;
  std::atomic<bool> closed{false};
};

TcpProxy::TcpProxy(std::string upstreamSocket) : upstream_(std::move(upstreamSocket)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
  port_ = ntohs(at.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

TcpProxy::~TcpProxy() {
  stop_ = true;
  acceptor_.join();
  for (std::thread& t : threads_)
    t.join();
  ::close(listener_);
}

void TcpProxy::When(std::string text, Act act, Mode then, std::string after) {
  std::lock_guard lock(mutex_);
  fired_ = false;
  trigger_ = Trigger{std::move(text), act, then, std::move(after)};
}

void TcpProxy::DropAll() {
  const unsigned now = ++generation_;
  for (bool open = true; open;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(mutex_);
    open = false;
    for (const auto& link : links_)
      open = open || (!link->closed && link->generation < now);
  }
}

void TcpProxy::Accept() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    auto link = std::make_shared<Link>();
    link->client = ::accept(listener_, nullptr, nullptr);
    if (link->client < 0) continue;
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    std::strncpy(to.sun_path, upstream_.c_str(), sizeof to.sun_path - 1);
    link->server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (mode_ == Mode::Refuse ||
        ::connect(link->server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(link->client);
      ::close(link->server);
      continue;
    }
    link->generation = generation_;
    std::lock_guard lock(mutex_);
    links_.push_back(link);
    threads_.emplace_back([this, link] { Pump(link); });
  }
}

bool TcpProxy::FromClient(Link& link, const char* data, long size) {
  std::lock_guard lock(mutex_);
  const std::string_view message(data, static_cast<size_t>(size));
  if (!trigger_) return true;
  if (!trigger_->after.empty() && message.find(trigger_->after) != std::string_view::npos)
    link.primed = true;
  if (message.find(trigger_->text) == std::string_view::npos ||
      !(trigger_->after.empty() || link.primed))
    return true;
  const Trigger t = *std::exchange(trigger_, std::nullopt);
  mode_ = t.then;
  if (t.act == Act::DropBefore) {
    fired_ = true;
    return false;
  }
  const bool sent = ::send(link.server, data, static_cast<size_t>(size), MSG_NOSIGNAL) == size;
  fired_ = true;
  link.stalled = t.act == Act::StallAfter;
  return sent && t.act == Act::StallAfter;
}

void TcpProxy::Pump(std::shared_ptr<Link> link) {
  char buffer[65536];
  // One pass: false when the link is to go.
  const auto pass = [&] {
    if (link->stalled || mode_ == Mode::Stall) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return true;
    }
    pollfd p[2] = {{link->client, POLLIN, 0}, {link->server, POLLIN, 0}};
    if (::poll(p, 2, 20) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
      if (!p[i].revents) continue;
      const long n = ::read(p[i].fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      if (i == 0 && !FromClient(*link, buffer, n)) return false;
      if (link->stalled) return true; // passed on already
      for (long sent = 0; sent < n;) {
        const long w =
            ::send(p[1 - i].fd, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (w <= 0) return false;
        sent += w;
      }
    }
    return true;
  };
  while (!stop_ && link->generation == generation_ && pass()) {
  }
  ::shutdown(link->client, SHUT_RDWR);
  ::close(link->client);
  ::close(link->server);
  link->closed = true;
}

FaultCluster FaultCluster::FromEnvironment() {
  const char* env = std::getenv("BELVANE_FAULT_PG");
  const std::string at = env ? env : "";
  const size_t space = at.find(' ');
  if (space == std::string::npos)
    throw std::runtime_error("BELVANE_FAULT_PG (\"FOLDER PORT\") is not set: run these tests "
                             "through ctest, whose fixture starts their cluster");
  return {at.substr(0, space), at.substr(space + 1)};
}

std::string FaultCluster::Direct(const std::string& schema) const {
  return "postgresql:///catalogue?host=" + dir + "&port=" + port +
         "&user=postgres&options=-csearch_path%3D" + schema;
}

std::string FaultCluster::Through(const TcpProxy& proxy, const std::string& schema,
                                  const std::string& options) const {
  return "postgresql://postgres@127.0.0.1:" + std::to_string(proxy.Port()) +
         "/catalogue?connect_timeout=2&options=-csearch_path%3D" + schema + options;
}

std::string FaultCluster::NewSchema(const std::string& tag) const {
  static std::atomic<int> counter{0};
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

} // namespace belvane::test
