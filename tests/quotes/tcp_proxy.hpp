#pragma once
// A bad network for the quote store's fault tests: a TCP forwarder on
// 127.0.0.1, in threads of the test process, between the store and the
// Unix socket of a PostgreSQL cluster of the tests' own (FaultCluster), which
// the tests restart. The forwarder passes everything on, stops passing
// anything on (a stalled network or server: connections stay open, silent),
// refuses new connections, or drops every connection; and once, on the first
// message from the store holding a given text, drops that connection just
// before or just after passing it on, or stalls it after.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace belvane::test {

class TcpProxy {
public:
  enum class Mode { Forward, Stall, Refuse };
  enum class Act { DropBefore, DropAfter, StallAfter };

  explicit TcpProxy(std::string upstreamSocket);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  int Port() const { return port_; }
  void SetMode(Mode mode) { mode_ = mode; }
  // Returns once every connection is closed.
  void DropAll();
  // Once, on the first message a client sends that holds `text` (on a
  // connection that sent one holding `after` before, if given): `act`, and
  // from then on mode `then`.
  void When(std::string text, Act act, Mode then = Mode::Forward, std::string after = {});
  bool Fired() const { return fired_; }

private:
  struct Link;
  void Accept();
  void Pump(std::shared_ptr<Link> link);
  // What a client's message does: false to drop the link.
  bool FromClient(Link& link, const char* data, long size);

  std::string upstream_;
  int listener_ = -1, port_ = 0;
  std::atomic<Mode> mode_{Mode::Forward};
  std::atomic<unsigned> generation_{0};
  std::atomic<bool> stop_{false}, fired_{false};
  std::mutex mutex_;
  struct Trigger {
    std::string text;
    Act act;
    Mode then;
    std::string after;
  };
  std::optional<Trigger> trigger_;
  std::vector<std::thread> threads_;
  std::vector<std::shared_ptr<Link>> links_;
  std::thread acceptor_;
};

// The fault tests' cluster (tests/quotes/CMakeLists.txt starts it), found
// through BELVANE_FAULT_PG ("FOLDER PORT").
struct FaultCluster {
  std::string dir, port;
  static FaultCluster FromEnvironment();
  std::string Socket() const { return dir + "/.s.PGSQL." + port; }
  // The catalogue database on the Unix socket, and through a proxy's port,
  // in `schema` with the options given ("%20-c..." each).
  std::string Direct(const std::string& schema) const;
  std::string Through(const TcpProxy& proxy, const std::string& schema,
                      const std::string& options = {}) const;
  // A new schema of the cluster.
  std::string NewSchema(const std::string& tag) const;
  // pg_ctl restart -m fast: every session ends; back when it returns.
  void Restart() const;
};

} // namespace belvane::test
