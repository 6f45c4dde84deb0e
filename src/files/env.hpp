#pragma once
// The file-system calls of a writer that replaces a file, as one object:
// the real one does them, a test's own can make any of them fail or stop
// the process at a named point of the work, so that what a full disk or a
// power cut leaves is tested at every step. Each call returns what the
// system call returns (a descriptor, or 0), or -1 with errno set.

#include "text/programs_api.hpp"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace belvane::files {

class BELVANE_PROGRAMS Env {
public:
  virtual ~Env() = default;

  // open(2); `MakeTemp` is mkstemp(3), filling in the XXXXXX of `name`.
  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual int MakeTemp(std::string& name);
  // All of `data`, however many writes that takes.
  virtual int Write(int fd, std::string_view data);
  virtual int Sync(int fd);
  // The exclusive lock of flock(2), without waiting.
  virtual int Lock(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  // A rename that fails with EEXIST when something is at `to`; EINVAL or
  // ENOSYS on a file system without that kind of rename.
  virtual int RenameNoReplace(const std::string& from, const std::string& to);
  // Makes the renames in `folder` last (fsync of the folder).
  virtual int SyncFolder(const std::string& folder);

  // A named point of a writer's work ("locked", "written", "renamed", and
  // the points of the work that fills the file). Nothing happens there,
  // unless a test's environment stops the process at it.
  virtual void Reached(std::string_view point);

  // The real file system.
  static Env& Default();
};

} // namespace belvane::files
