#pragma once
// A file-system environment for tests: the call named `failAt` fails with
// `error` (its `failTimes` next calls), and the process kills itself (as
// `kill -9` or a power cut would stop it) at the point of the work named
// `killAt`. Calls: "open", "mkstemp", "write", "fsync", "lock", "rename",
// "fsync-dir".

#include "files/env.hpp"

#include <cerrno>
#include <csignal>
#include <string>

namespace belvane::test {

class FailingEnv : public files::Env {
public:
  std::string failAt, killAt;
  int error = ENOSPC;
  int failTimes = 1;

  int Open(const std::string& path, int flags, mode_t mode) override {
    return Fails("open") ? -1 : Env::Open(path, flags, mode);
  }
  int MakeTemp(std::string& name) override { return Fails("mkstemp") ? -1 : Env::MakeTemp(name); }
  int Write(int fd, std::string_view data) override {
    return Fails("write") ? -1 : Env::Write(fd, data);
  }
  int Sync(int fd) override { return Fails("fsync") ? -1 : Env::Sync(fd); }
  int Lock(int fd) override { return Fails("lock") ? -1 : Env::Lock(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    return Fails("rename") ? -1 : Env::Rename(from, to);
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    return Fails("rename") ? -1 : Env::RenameNoReplace(from, to);
  }
  int SyncFolder(const std::string& folder) override {
    return Fails("fsync-dir") ? -1 : Env::SyncFolder(folder);
  }
  void Reached(std::string_view point) override {
    if (point == killAt) ::raise(SIGKILL);
  }

private:
  bool Fails(std::string_view call) {
    if (call != failAt || failTimes <= 0) return false;
    --failTimes;
    errno = error;
    return true;
  }
};

} // namespace belvane::test
