// belvane settings: reads and changes values of the settings store, for
// example the folder of the diagram pages:
//
//   belvane settings set 'SOFTWARE\tessik\frmsplash' GraphicsPath /srv/belvane/graphics/
#include "commands.hpp"

#include "diagram/registry.hpp"
#include "diagram/settings_store.hpp"

#include <fmt/core.h>

#include <charconv>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace belvane::cli {

namespace {

// One record shared by the get, set and delete subcommands. The parser fills it before the chosen
// subcommand's callback reads it, so only the fields that subcommand declares are meaningful.
// VALUE and --number are bound only by set.
struct SettingsOptions {
  bool user = false;
  bool machine = false;
  bool number = false;
  std::string key;
  std::string name;
  std::string value;
};

// Only --user is read: without it, and also with --machine, the machine-wide file is chosen. The
// two flags are made exclusive at parse time.
diagram::Hive HiveOf(const SettingsOptions& o) {
  return o.user ? diagram::Hive::CurrentUser : diagram::Hive::LocalMachine;
}

const char* HiveName(const SettingsOptions& o) { return o.user ? "per-user" : "machine-wide"; }

void Fail(const std::string& message) { std::cerr << "belvane settings: " << message << "\n"; }

// Loads the whole hive file, walks the key path and prints the named value. Returns 1 when the
// file cannot be loaded, when the key or value is missing, or when the type is neither number nor
// text, and otherwise the result of FinishOutput after printing.
int Get(const SettingsOptions& o) {
  const diagram::HiveFile file(diagram::HiveFilePath(HiveOf(o)));
  const diagram::HiveFile::Loaded hive = file.Load();
  if (!hive.problem.empty() || !hive.readError.empty()) return 1; // reported by the store
  const diagram::SettingsKey* key = hive.root.Walk(diagram::SplitKeyPath(o.key));
  // A missing key anywhere on the path and a missing value in an existing key give the same
  // message.
  const diagram::StoredValue* value = key ? key->Value(o.name) : nullptr;
  if (!value) {
    Fail(fmt::format("no value \"{}\" in key {} of the {} settings ({})", o.name, o.key,
                     HiveName(o), file.Path()));
    return 1;
  }
  // Numbers are read low byte first: the bytes FE FF FF FF assemble to 0xFFFFFFFE, which the
  // signed cast prints as -2. A number entry of another length falls through to the type check
  // below and is refused.
  if (value->type == diagram::kNumberType && value->data.size() == 4) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4; ++i)
      n |= static_cast<std::uint32_t>(static_cast<unsigned char>(value->data[i])) << (8 * i);
    std::cout << static_cast<std::int32_t>(n) << "\n";
    return FinishOutput("belvane settings get", 0);
  }
  if (value->type != diagram::kTextType) {
    Fail(fmt::format("\"{}\" holds a value of type {}, which is neither text nor a number", o.name,
                     value->type));
    return 1;
  }
  std::string text = value->data;
  // Stored text may end in one zero byte; it is dropped so that it is not printed. Only one is
  // removed.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  std::cout << text << "\n";
  return FinishOutput("belvane settings get", 0);
}

// Every argument is checked before the file is touched, so a refused argument (status 2) leaves
// the store unchanged. Failures of the store itself give status 1.
int Set(const SettingsOptions& o) {
  if (!diagram::ValidName(o.name)) {
    Fail("a value name is 1 to 255 bytes of UTF-8 without zero bytes");
    return 2;
  }
  const auto path = diagram::SplitKeyPath(o.key);
  if (path.empty()) {
    Fail("name a key, such as SOFTWARE\\tessik\\frmsplash");
    return 2;
  }
  if (path.size() > static_cast<std::size_t>(diagram::kMaxDepth)) {
    Fail(fmt::format("a key path has at most {} names", diagram::kMaxDepth));
    return 2;
  }
  for (const std::string& part : path)
    if (!diagram::ValidName(part)) {
      Fail("a key name is 1 to 255 bytes of UTF-8 without zero bytes");
      return 2;
    }
  if (o.value.size() > diagram::kMaxValueBytes) {
    Fail(fmt::format("a value holds at most {} bytes", diagram::kMaxValueBytes));
    return 2;
  }
  diagram::StoredValue value{diagram::kTextType, o.value};
  if (o.number) {
    // Only a leading + is stripped, since from_chars accepts a minus but not a plus. The range
    // covers both the signed and the unsigned 32-bit readings, so 4294967295 and -1 store the same
    // four bytes.
    std::string_view digits = o.value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    long long n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        n < -2147483648LL || n > 4294967295LL) {
      Fail("--number takes a whole number of 32 bits, from -2147483648 to 4294967295");
      return 2;
    }
    // The cast wraps negatives modulo 2^32: -2 becomes 0xFFFFFFFE, which is stored low byte first
    // as FE FF FF FF, the order Get reads back.
    const auto u = static_cast<std::uint32_t>(n);
    value = {diagram::kNumberType, std::string(4, '\0')};
    for (std::size_t i = 0; i < 4; ++i)
      value.data[i] = static_cast<char>((u >> (8 * i)) & 0xFFu);
  }
  const diagram::HiveFile file(diagram::HiveFilePath(HiveOf(o)));
  std::string error;
  if (!file.Update(
          [&](diagram::SettingsKey& root) {
            // Make creates any keys missing along the path before the value is set.
            root.Make(path).SetValue(o.name, value);
            return true;
          },
          &error)) {
    // The administrator hint is added only for the machine-wide file.
    Fail(error + (o.user ? "" : ". Run as an administrator, or use --user for your own settings"));
    return 1;
  }
  return 0;
}

// The callback reports whether the value was found, and Update receives that result. If found
// stays false and Update left an error, that error is shown instead of the "no value" message,
// which is worded as in Get.
int Delete(const SettingsOptions& o) {
  const diagram::HiveFile file(diagram::HiveFilePath(HiveOf(o)));
  bool found = false;
  std::string error;
  const bool written = file.Update(
      [&](diagram::SettingsKey& root) {
        diagram::SettingsKey* key = root.Walk(diagram::SplitKeyPath(o.key));
        found = key && key->RemoveValue(o.name);
        return found;
      },
      &error);
  if (!found) {
    Fail(error.empty() ? fmt::format("no value \"{}\" in key {} of the {} settings ({})", o.name,
                                     o.key, HiveName(o), file.Path())
                       : error);
    return 1;
  }
  // Reached only when the value was found but the change could not be written.
  if (!written) {
    Fail(error);
    return 1;
  }
  return 0;
}

// Adds a subcommand with the parts all three share: the exclusive --user/--machine pair and the
// required KEY and NAME positionals, all bound to the shared record.
CLI::App* Command(CLI::App& group, const char* name, const char* help,
                  const std::shared_ptr<SettingsOptions>& o) {
  auto* cmd = group.add_subcommand(name, help);
  auto* user = cmd->add_flag("--user", o->user, "The per-user settings");
  auto* machine = cmd->add_flag("--machine", o->machine, "The machine-wide settings (the default)");
  user->excludes(machine);
  cmd->add_option("KEY", o->key, "Key path, such as SOFTWARE\\tessik\\frmsplash")->required();
  cmd->add_option("NAME", o->name, "Value name, such as GraphicsPath")->required();
  return cmd;
}

} // namespace

void RegisterSettings(CLI::App& app, int& exitCode) {
  auto* group = app.add_subcommand(
      "settings", fmt::format("Read and change the settings store (machine-wide: {}; per-user: {})",
                              diagram::HiveFilePath(diagram::Hive::LocalMachine),
                              diagram::HiveFilePath(diagram::Hive::CurrentUser)));
  // Exactly one of get, set or delete must follow "settings". The help text above shows both file
  // paths as they resolve at registration.
  group->require_subcommand(1);
  group->footer("The files can be chosen with BELVANE_MACHINE_SETTINGS and BELVANE_USER_SETTINGS.\n"
                "Key and value names match without regard to case.");
  // Held by shared_ptr because the callbacks run after this function returns. Each callback keeps
  // a copy, which keeps the record alive.
  auto o = std::make_shared<SettingsOptions>();

  Command(*group, "get", "Print a value", o)->callback([o, &exitCode] { exitCode = Get(*o); });
  auto* set = Command(*group, "set", "Store a value, creating its key", o);
  set->add_option("VALUE", o->value, "The text (or, with --number, the number)")->required();
  set->add_flag("--number", o->number, "Store a 32-bit number instead of text");
  // Set and Delete print nothing on success, but their status still passes through FinishOutput,
  // so that lost output turns it into 2. Get calls FinishOutput itself, and only on the paths that
  // print.
  set->callback([o, &exitCode] { exitCode = FinishOutput("belvane settings set", Set(*o)); });
  Command(*group, "delete", "Delete a value", o)->callback([o, &exitCode] {
    exitCode = FinishOutput("belvane settings delete", Delete(*o));
  });
}

} // namespace belvane::cli
