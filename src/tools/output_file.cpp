/*
 * Finds the file a catalogue path really names, following symbolic links hop by hop, and refuses
 * anything there but a regular file or nothing, with an error saying nothing was written.
 * CatalogueFileTarget gives that file; CheckStillReplaceable repeats the check on a file;
 * RemoveLeftover deletes a regular file beside the catalogue and refuses other kinds.
 */
#include "tools/output_file.hpp"

#include "catalogue/catalogue.hpp"
#include "db/sqlite_db.hpp"
#include "text/error.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace belvane::data::tools {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw Error(err::kDataService, "Catalogue " + path + ": " + why + "; nothing was written",
              sqlite::kSource);
}

// What kind of thing `mode` is, in the user's words, for a refusal.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

// Refuses what is at `file` unless it is a regular file or nothing.
void RequireRegularOrNothing(const std::string& path, const std::string& file, bool linkedTo) {
  struct stat st {};
  // lstat judges a link at `file` itself, not its target; a missing file is accepted.
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    Refuse(path, "cannot look at " + file + ": " + std::strerror(errno));
  }
  if (S_ISREG(st.st_mode)) return;
  const std::string what = linkedTo ? "is a link to " + file + ", which is " : "this is ";
  Refuse(path, what + KindOf(st.st_mode) +
                   ", not a catalogue file, and is never replaced; name a catalogue file or a "
                   "new file");
}

} // namespace

std::string CatalogueFileTarget(const std::string& path) {
  fs::path at(path);
  // A chain of 40 links, or a loop such as a to b to a, ends in the refusal below.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(at, ec);
    if (ec || !fs::is_symlink(st)) {
      RequireRegularOrNothing(path, at.string(), hops > 0);
      return at.string();
    }
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) Refuse(path, "the link " + at.string() + " cannot be read: " + ec.message());
    // A relative target is taken from the link's folder: link /d/cat.db to sub/x.db gives
    // /d/sub/x.db.
    at = target.is_absolute() ? target : at.parent_path() / target;
    // symlink_status checks the next hop itself, so a link to a further link is followed on the
    // next pass.
    if (!fs::exists(fs::symlink_status(at, ec)) || ec)
      Refuse(path, "this is a link to " + at.string() +
                       ", which does not exist; make the file there, or remove the link");
  }
  Refuse(path, "this is a link that leads round in circles; remove it");
}

void CheckStillReplaceable(const std::string& path, const std::string& file) {
  // A file other than the path given was reached through a link.
  RequireRegularOrNothing(path, file, file != path);
}

void RemoveLeftover(const std::string& path, const std::string& file) {
  struct stat st {};
  // Nothing to look at means nothing to remove.
  if (::lstat(file.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode))
    Refuse(path, file + " beside it is " + KindOf(st.st_mode) +
                     ", which this tool never makes; remove it or write elsewhere");
  ::unlink(file.c_str());
}

} // namespace belvane::data::tools
