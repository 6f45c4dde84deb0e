// The settings writer: any key path, value name and value through what
// `belvane settings set` does (the path split at backslashes, the key made,
// the value stored), then read back as `get` does. A write that succeeds
// reads back as written in a sound file; a refused one leaves the file as
// it was, byte for byte.
// Input: the key path, a zero byte, the value name, a zero byte, the value.
#include "diagram/settings_store.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace belvane;
namespace fs = std::filesystem;

namespace {

const std::string& HivePath() {
  static const std::string path = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("belvane-fuzz-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    diagram::SetSettingsReporter([](const std::string&) {});
    return (dir / "machine.json").string();
  }();
  return path;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kSeed = "{\n  \"format\": \"belvane-settings-1\",\n  \"keys\": {\n"
                              "    \"SOFTWARE\": {\n      \"values\": {\n        \"Kept\": {\n"
                              "          \"text\": \"yes\"\n        }\n      }\n    }\n  }\n}\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t a = input.find('\0');
  const size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
  if (b == std::string::npos) return 0;
  const std::string key = input.substr(0, a);
  const std::string name = input.substr(a + 1, b - a - 1);
  const std::string value = input.substr(b + 1);

  const std::string& hive = HivePath();
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << kSeed;
  const std::vector<std::string> path = diagram::SplitKeyPath(key);
  std::string error;
  const bool written = diagram::HiveFile(hive).Update(
      [&](diagram::SettingsKey& root) {
        root.Make(path).SetValue(name, {diagram::kTextType, value});
        return true;
      },
      &error);
  if (!written) {
    if (error.empty() || Read(hive) != kSeed) std::abort();
    return 0;
  }
  const diagram::HiveFile::Loaded loaded = diagram::HiveFile(hive).Load();
  if (!loaded.problem.empty() || !loaded.readError.empty()) std::abort();
  const diagram::SettingsKey* at = loaded.root.Walk(path);
  const diagram::StoredValue* stored = at ? at->Value(name) : nullptr;
  if (!stored || stored->data != value) std::abort();
  const diagram::SettingsKey* software = loaded.root.Walk({"SOFTWARE"});
  if (!software || !software->Value("Kept")) std::abort();
  return 0;
}
