#pragma once
// A bad network for the quote store's fault tests: a TCP forwarder on
// 127.0.0.1, in a thread of the test process, between the store and the Unix
// socket of a cluster of the tests' own (FaultCluster). It passes everything
// on, stalls (passes nothing on, connections open and silent), refuses new
// connections, drops every connection, or once, on the first message from a
// client holding a text, drops that connection just before or after passing
// it on, or stalls it after.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace belvane::test {

class TcpProxy {
public:
  enum class Mode { Forward, Stall, Refuse };
  enum class Act { DropBefore, DropAfter, StallAfter };

  explicit TcpProxy(std::string upstreamSocket);
  ~TcpProxy();
  int Port() const { return port_; }
  void SetMode(Mode mode) { mode_ = mode; }
  void DropAll(); // returns once every connection is closed
  // Once, on the first message holding `text` (from a client that sent one
  // holding `after` before, if given): `act`, then mode `then`.
  void When(std::string text, Act act, Mode then = Mode::Forward, std::string after = {});
  bool Fired() const { return fired_; }

private:
  void Run();
  std::string upstream_;
  int listener_ = -1, port_ = 0;
  std::atomic<Mode> mode_{Mode::Forward};
  std::atomic<bool> stop_{false}, fired_{false}, drop_{false};
  struct Trigger {
    std::string text, after;
    Act act;
    Mode then;
  };
  std::mutex mutex_;
  std::optional<Trigger> trigger_;
  std::thread thread_;
};

// The fault tests' cluster (tests/quotes/CMakeLists.txt starts it), from
// BELVANE_FAULT_PG ("FOLDER PORT"); the catalogue database on its socket, or
// through a proxy, in a schema with options ("%20-c..." each).
struct FaultCluster {
  std::string dir, port;
  static FaultCluster FromEnvironment();
  std::string Socket() const { return dir + "/.s.PGSQL." + port; }
  std::string Direct(const std::string& schema) const;
  std::string Through(const TcpProxy& proxy, const std::string& schema,
                      const std::string& options = {}) const;
  std::string NewSchema(const std::string& tag) const;
  void Restart() const;           // pg_ctl restart -m fast: every session ends
  void Freeze(bool frozen) const; // SIGSTOP (SIGCONT) to the server and its processes
};

} // namespace belvane::test
