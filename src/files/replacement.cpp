/*
 * Drives one new file through Env. Create or Open gives fd_ and path_, Write and Sync fill the
 * file and put it on disk, PutInPlace renames it over the target, and Abandon or Release end it.
 * placed_ decides whether Abandon deletes path_. Each step returns 0 or the errno of the failing
 * call.
 */
#include "files/replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace belvane::files {

namespace {

// Must run straight after the call, before anything else can change errno.
int Errno(int rc) { return rc < 0 ? errno : 0; }

} // namespace

int Replacement::Create(std::string pattern, mode_t mode) {
  Abandon();
  fd_ = env_.MakeTemp(pattern);
  if (fd_ < 0) return errno;
  path_ = std::move(pattern);
  placed_ = false;
  // On failure the descriptor stays open, so Abandon, or the destructor, removes the file.
  return Errno(::fchmod(fd_, mode));
}

int Replacement::Open(const std::string& path, mode_t mode) {
  Abandon();
  fd_ = env_.Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd_ < 0) return errno;
  path_ = path;
  placed_ = false;
  return 0;
}

int Replacement::Lock() { return Errno(env_.Lock(fd_)); }

int Replacement::Write(std::string_view data) { return Errno(env_.Write(fd_, data)); }

int Replacement::Sync() {
  if (env_.Sync(fd_) != 0) return errno;
  env_.Reached("written");
  return 0;
}

int Replacement::PutInPlace(const std::string& target, bool noReplace) {
  int rc = noReplace ? env_.RenameNoReplace(path_, target) : env_.Rename(path_, target);
  if (rc != 0 && noReplace && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without that kind of rename.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return EEXIST;
    rc = env_.Rename(path_, target);
  }
  if (rc != 0) return errno;
  // Set before the folder sync, whose result is ignored: the file is in place even if that sync
  // fails.
  placed_ = true;
  env_.Reached("renamed");
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(target, ec).parent_path();
  if (!ec) env_.SyncFolder(folder.string());
  return 0;
}

void Replacement::Abandon() {
  if (fd_ < 0) return;
  if (!placed_) {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path_.c_str());
  }
  Release();
}

void Replacement::Release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

} // namespace belvane::files
