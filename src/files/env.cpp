/*
 * Implements the real file system: each method calls the matching POSIX or Linux function and
 * returns its result, with errno as that call left it. Default hands out one function-local static
 * instance.
 */
#include "files/env.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace belvane::files {

int Env::Open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}

int Env::MakeTemp(std::string& name) { return ::mkstemp(name.data()); }

// Loops until the view is empty. A short write drops the bytes already written and retries the
// rest (6 of 10 written, so the next call gets 4), EINTR retries, and any other error returns -1.
int Env::Write(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int Env::Sync(int fd) { return ::fsync(fd); }

int Env::Lock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

int Env::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}

int Env::RenameNoReplace(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int Env::SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int rc = ::fsync(fd);
  ::close(fd);
  return rc;
}

void Env::Reached(std::string_view) {}

Env& Env::Default() {
  static Env real;
  return real;
}

} // namespace belvane::files
