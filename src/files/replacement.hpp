#pragma once
// The one way a file is replaced: its new content goes into a file beside
// it, which is synced to disk and then renamed over the target, and the
// folder is synced after the rename. A crash or a kill at any moment leaves
// either the old file (or none) or the new one at the target, never a
// half-written file. The settings store and the catalogue import both write
// so; each says what went wrong in its own words from the errno values
// returned here (0 when the step was done).
//
// The named points a writer passes here (see Env::Reached): "written" (the
// new file on disk, not yet in place) and "renamed" (in place, the folder
// not yet synced).

#include "files/env.hpp"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace belvane::files {

class BELVANE_PROGRAMS Replacement {
public:
  explicit Replacement(Env& env = Env::Default()) : env_(env) {}
  ~Replacement() { Abandon(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // A new file of its own: `pattern` ends in XXXXXX, which is filled in.
  int Create(std::string pattern, mode_t mode);
  // The file at `path`, made when missing and never through a link, then
  // locked for this writer alone (EWOULDBLOCK: another writer holds it).
  int Open(const std::string& path, mode_t mode);
  int Lock();

  const std::string& Path() const noexcept { return path_; }
  int Fd() const noexcept { return fd_; }

  int Write(std::string_view data);
  // Puts the new file on disk.
  int Sync();
  // Renames the new file over `target`. With `noReplace`, only when
  // nothing is at the target (EEXIST otherwise), also on a file system
  // without a rename that refuses to replace. The folder's sync after it is
  // as good as the file system gives: the new file is in place either way.
  int PutInPlace(const std::string& target, bool noReplace = false);
  bool Placed() const noexcept { return placed_; }

  // Removes the new file unless it was put in place (a regular file only,
  // whatever someone put at its name meanwhile), and lets it go.
  void Abandon();
  // Lets the file go, leaving it where it is (another writer's, or no
  // longer the one at its name).
  void Release();

private:
  Env& env_;
  std::string path_;
  int fd_ = -1;
  bool placed_ = false;
};

} // namespace belvane::files
