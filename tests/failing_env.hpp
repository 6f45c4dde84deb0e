#pragma once
// Fails the call named `failAt` ("open", "mkstemp", "write", "fsync", "lock", "rename",
// "fsync-dir") once with `error`; kills the process, as `kill -9`, at the point `killAt`.
#include "files/env.hpp"

#include <cerrno>
#include <csignal>

namespace belvane::test {

class FailingEnv : public files::Env {
public:
  std::string failAt, killAt;
  int error = ENOSPC;
  using Path = const std::string&;

  int Open(Path p, int f, mode_t m) override { return Is("open") ? -1 : Env::Open(p, f, m); }
  int MakeTemp(std::string& name) override { return Is("mkstemp") ? -1 : Env::MakeTemp(name); }
  int Write(int fd, std::string_view d) override { return Is("write") ? -1 : Env::Write(fd, d); }
  int Sync(int fd) override { return Is("fsync") ? -1 : Env::Sync(fd); }
  int Lock(int fd) override { return Is("lock") ? -1 : Env::Lock(fd); }
  int Rename(Path a, Path z) override { return Is("rename") ? -1 : Env::Rename(a, z); }
  int SyncFolder(Path d) override { return Is("fsync-dir") ? -1 : Env::SyncFolder(d); }
  void Reached(std::string_view point) override {
    if (point == killAt) ::raise(SIGKILL);
  }

private:
  bool Is(std::string_view call) {
    if (call != failAt) return false;
    failAt.clear(); // once
    errno = error;
    return true;
  }
};

} // namespace belvane::test
