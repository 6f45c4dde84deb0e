#include "diagram/settings_store.hpp"

#include "files/replacement.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

namespace belvane::diagram {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// ---- the reporter ----

std::mutex reporterLock;
SettingsReporter& Reporter() {
  static SettingsReporter reporter;
  return reporter;
}

std::atomic<long long> lockWaitMs{10000};

// The file a hive path stands for: the path itself, or where the symbolic
// links it is lead (relative links from the folder of each link). Empty,
// with the reason, when a link leads nowhere or round in circles.
std::string Resolve(const std::string& path, std::string& why) {
  namespace fs = std::filesystem;
  fs::path at(path);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(at, ec);
    if (ec || !fs::is_symlink(st)) return at.string();
    fs::path target = fs::read_symlink(at, ec);
    if (ec) {
      why = "the link " + at.string() + " cannot be read: " + ec.message();
      return {};
    }
    at = target.is_absolute() ? target : at.parent_path() / target;
    if (!fs::exists(fs::symlink_status(at, ec)) || ec) {
      why = "the settings file " + path + " is a link to " + at.string() +
            ", which does not exist; make the file there, or remove the link";
      return {};
    }
  }
  why = "the settings file " + path + " is a link that leads round in circles";
  return {};
}

std::string FolderOf(const std::string& file) {
  const std::filesystem::path dir = std::filesystem::path(file).parent_path();
  return dir.empty() ? std::string(".") : dir.string();
}

// Whether a file beside the hive is a new hive text that a writer killed
// before its rename left: "<hive>.tmp-XXXXXX", or an older writer's
// "<hive>.XXXXXX" (six letters and digits, with a capital or a digit among
// them as such names almost always have) holding a hive text or nothing.
bool LeftByAWriter(const std::string& hiveName, const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  if (name.size() <= hiveName.size() + 1 ||
      name.compare(0, hiveName.size() + 1, hiveName + ".") != 0)
    return false;
  const std::string suffix = name.substr(hiveName.size() + 1);
  std::error_code ec;
  if (!entry.is_regular_file(ec) || ec) return false;
  struct stat st {};
  if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  if (suffix.size() == 10 && suffix.compare(0, 4, "tmp-") == 0) return true;
  if (suffix.size() != 6) return false;
  bool marked = false;
  for (const char c : suffix) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)))
      marked = true;
  }
  if (!marked) return false;
  if (st.st_size == 0) return true;
  std::ifstream in(entry.path(), std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof head);
  return std::string_view(head, static_cast<std::size_t>(in.gcount())).find(kHiveFormat) !=
         std::string_view::npos;
}

void RemoveLeftovers(const std::string& file) {
  const std::string hiveName = std::filesystem::path(file).filename().string();
  std::error_code ec;
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(FolderOf(file), ec))
    if (LeftByAWriter(hiveName, entry)) doomed.push_back(entry.path());
  for (const auto& path : doomed)
    std::filesystem::remove(path, ec);
}

// The writers' lock: "<hive>.lock", which only those who may write the hive
// can open (a lock others could open, they could hold for ever), taken with
// a bounded wait.
class WriterLock {
public:
  explicit WriterLock(files::Env& env) : env_(env) {}
  ~WriterLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  // Empty when taken; else why not.
  std::string Take(const std::string& hive) {
    const std::string path = hive + ".lock";
    struct stat hiveStat {};
    // The hive's group may share the lock when the group may write the hive.
    const mode_t mode =
        (::stat(hive.c_str(), &hiveStat) == 0 && (hiveStat.st_mode & S_IWGRP)) ? 0660 : 0600;
    bool open = false;
    if (std::string why = Open(path, mode, open); !why.empty()) return why;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs.load());
    for (;;) {
      if (env_.Lock(fd_) == 0) return {};
      if (errno != EWOULDBLOCK && errno != EINTR)
        return "cannot lock " + path + ": " + ErrnoText(errno);
      if (std::chrono::steady_clock::now() >= deadline) break;
      ::usleep(20000);
    }
    if (open) {
      // Users who may not write the hive could open this lock file (an
      // older writer made it so): one of them holds it. A fresh lock file
      // that only writers can open takes its place.
      std::string fresh = path + ".XXXXXX";
      const int fd = env_.MakeTemp(fresh);
      if (fd >= 0 && ::fchmod(fd, mode) == 0 && env_.Rename(fresh, path) == 0 &&
          env_.Lock(fd) == 0) {
        ::close(fd_);
        fd_ = fd;
        return {};
      }
      if (fd >= 0) {
        ::unlink(fresh.c_str());
        ::close(fd);
      }
    }
    return "the settings file " + hive + " is being changed by another program (it holds " + path +
           "); try again in a moment";
  }

private:
  // Opens the lock file; `open` tells whether others than the hive's
  // writers could open it (made by an older writer, or by someone else).
  std::string Open(const std::string& path, mode_t mode, bool& open) {
    fd_ = env_.Open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd_ < 0) return "cannot open " + path + ": " + ErrnoText(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
      return "the lock file " + path + " is not a plain file; remove it";
    const mode_t wider = st.st_mode & 07777 & ~mode;
    if (st.st_uid != ::geteuid()) {
      open = true;
    } else if (wider != 0) {
      open = true;
      ::fchmod(fd_, mode); // no one else opens it from now on
    }
    return {};
  }

  files::Env& env_;
  int fd_ = -1;
};

} // namespace

void HiveFile::SetLockWait(std::chrono::milliseconds wait) { lockWaitMs = wait.count(); }

HiveFile::Loaded HiveFile::Load() const {
  Loaded out;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return out; // no such file
  out.exists = true;
  std::string text;
  if (fd < 0) {
    out.readError = ErrnoText(errno);
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.readError = ErrnoText(errno);
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxHiveFileBytes) break;
    }
    ::close(fd);
  }
  if (!out.readError.empty()) {
    ReportSettingsProblem("The settings file " + path_ + " cannot be read (" + out.readError +
                          "); it is read as empty, and nothing is written to it until it can be "
                          "read.");
    return out;
  }
  ParsedHive parsed = ParseHive(text);
  out.root = std::move(parsed.root);
  out.problem = std::move(parsed.problem);
  if (!out.problem.empty())
    ReportSettingsProblem("The settings file " + path_ + " is damaged (" + out.problem +
                          "); it is read as empty. Repair it, or remove it to start afresh.");
  return out;
}

bool HiveFile::Writable() const {
  std::string why;
  const std::string file = Resolve(path_, why);
  if (file.empty()) return false;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (::access(file.c_str(), W_OK) != 0) return false;
  return ::access(FolderOf(file).c_str(), W_OK | X_OK) == 0;
}

bool HiveFile::Update(const std::function<bool(SettingsKey& root)>& change,
                      std::string* error) const {
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // A link is written through: its target is the file changed.
  std::string why;
  const std::string target = Resolve(path_, why);
  if (target.empty()) return fail(why);
  const HiveFile file(target, *env_);
  std::error_code ec;
  std::filesystem::create_directories(FolderOf(target), ec);

  // An existing file marked read-only stays so, for the administrator too.
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !file.Writable()) return fail("the settings file " + path_ + " may not be written");

  WriterLock lock(*env_);
  if (std::string refused = lock.Take(target); !refused.empty()) return fail(refused);
  // Holding the lock, no writer is at work: what a writer leaves beside the
  // hive is a killed writer's.
  RemoveLeftovers(target);

  Loaded current = file.Load();
  if (!current.readError.empty())
    return fail("the settings file " + path_ + " cannot be read (" + current.readError +
                "), so a change would lose its values; nothing was written");
  if (!change(current.root)) return false;
  if (std::string beyond = HiveLimitProblem(current.root); !beyond.empty())
    return fail("the change was refused: " + beyond + "; nothing was written");
  const std::string text = FormatHive(current.root);
  if (text.size() > kMaxHiveFileBytes)
    return fail("the change was refused: the settings file would be larger than " +
                std::to_string(kMaxHiveFileBytes >> 20) + " MiB; nothing was written");

  if (!current.problem.empty()) {
    // Keep the damaged file for whoever repairs it; the new file replaces it.
    std::filesystem::copy_file(target, target + ".damaged",
                               std::filesystem::copy_options::overwrite_existing, ec);
  }

  // The new text beside the hive, put in place with one rename.
  files::Replacement fresh(*env_);
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  int err = fresh.Create(target + ".tmp-XXXXXX", mode);
  if (fresh.Fd() < 0) return fail("cannot write beside " + target + ": " + ErrnoText(err));
  if (err == 0) err = fresh.Write(text);
  if (err == 0) err = fresh.Sync();
  if (err != 0) return fail("cannot write " + fresh.Path() + ": " + ErrnoText(err));
  if ((err = fresh.PutInPlace(target)) != 0)
    return fail("cannot replace " + target + ": " + ErrnoText(err));
  return true;
}

// ---- reporting ----

void SetSettingsReporter(SettingsReporter reporter) {
  std::lock_guard lock(reporterLock);
  Reporter() = std::move(reporter);
}

void ReportSettingsProblem(const std::string& message) {
  SettingsReporter reporter;
  {
    std::lock_guard lock(reporterLock);
    reporter = Reporter();
    if (!reporter) {
      static std::set<std::string> told;
      if (!told.insert(message).second) return;
    }
  }
  if (reporter) {
    reporter(message);
    return;
  }
  std::fprintf(stderr, "belvane: %s\n", message.c_str());
}

} // namespace belvane::diagram
