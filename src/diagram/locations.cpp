// Where the hive files and the diagram pages are. The install prefix is
// given by the build (BELVANE_INSTALL_GRAPHICS_DIR), to this file only; no
// path of the build machine is compiled in. A program run from a build tree
// finds that tree at run time, from its own location: the nearest folder
// above the program that holds the build's mark file.
#include "diagram/registry.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#ifndef BELVANE_INSTALL_GRAPHICS_DIR
#define BELVANE_INSTALL_GRAPHICS_DIR "/usr/local/share/belvane/graphics/"
#endif

namespace belvane::diagram {

namespace {

std::mutex pathsLock;
std::string machineOverride;
std::string userOverride;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  if (std::string home = Environment("HOME"); !home.empty()) return home;
  if (std::string home = AccountHomeFolder(); !home.empty()) return home;
  return "/";
}

std::filesystem::path Canonical(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path c = std::filesystem::weakly_canonical(p, ec);
  return ec ? p : c;
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

} // namespace

std::string AccountHomeFolder() {
  // getpwuid_r: the settings are read from many threads at once.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* pw = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pw) != 0 || !pw ||
      !pw->pw_dir)
    return {};
  return pw->pw_dir;
}

const std::string& BuildTreeFolder() {
  static const std::string folder = []() -> std::string {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // A program of the build tree lies at most a few folders below its top
    // (apps/belvane-quote/, tests/qt/, bench/parts/); an installed one, in
    // a bin folder, has no mark above it.
    std::filesystem::path at = Canonical(exe).parent_path();
    for (int up = 0; up < 4 && !at.empty(); ++up, at = at.parent_path()) {
      const std::filesystem::path mark = at / kBuildTreeMark;
      if (std::filesystem::is_regular_file(mark, ec)) return at.string();
      if (at == at.root_path()) break;
    }
    return {};
  }();
  return folder;
}

bool RunningFromBuildTree() { return !BuildTreeFolder().empty(); }

std::string HiveFilePath(Hive hive) {
  const bool machine = hive == Hive::LocalMachine;
  {
    std::lock_guard lock(pathsLock);
    const std::string& chosen = machine ? machineOverride : userOverride;
    if (!chosen.empty()) return chosen;
  }
  if (std::string env = Environment(machine ? "BELVANE_MACHINE_SETTINGS" : "BELVANE_USER_SETTINGS");
      !env.empty())
    return env;
  if (RunningFromBuildTree())
    return BuildTreeFolder() + (machine ? "/settings/machine.json" : "/settings/user.json");
  if (machine) return "/etc/belvane/settings.json";
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = HomeFolder() + "/.config";
  return config + "/belvane/settings.json";
}

void SetHiveFilePath(Hive hive, std::string path) {
  std::lock_guard lock(pathsLock);
  (hive == Hive::LocalMachine ? machineOverride : userOverride) = std::move(path);
}

std::string DefaultGraphicsFolder() {
  if (RunningFromBuildTree()) return BuildTreeFolder() + "/graphics/";
  return WithSeparator(BELVANE_INSTALL_GRAPHICS_DIR);
}

} // namespace belvane::diagram
