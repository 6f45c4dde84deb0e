// Registry access over the settings store: the results the diagram window
// relies on, hives that are missing, read-only, damaged, unreadable or
// linked, writes beyond the store's limits, writers killed or blocking, and
// two processes writing at once.

#include "../data/cli_run.hpp"
#include "../data/temp_dir.hpp"
#include "diagram/registry.hpp"
#include "diagram/settings_store.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace belvane::diagram;

namespace {

constexpr const char* kKey = "SOFTWARE\\tessik\\frmsplash";

using belvane::test::ReadFile;

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetHiveFilePath(Hive::LocalMachine, machine_);
    SetHiveFilePath(Hive::CurrentUser, user_);
    SetSettingsReporter([this](const std::string& m) { reports_.push_back(m); });
  }
  void TearDown() override {
    SetHiveFilePath(Hive::LocalMachine, "");
    SetHiveFilePath(Hive::CurrentUser, "");
    SetSettingsReporter(nullptr);
  }

  // Stores a value of any type and bytes directly, as another program may;
  // the write's error, or "" when it is written.
  static std::string Put(const std::string& file, const std::vector<std::string>& path,
                         StoredValue value, const std::string& name = "V") {
    std::string error;
    const bool written = HiveFile(file).Update(
        [&](SettingsKey& root) {
          root.Make(path).SetValue(name, std::move(value));
          return true;
        },
        &error);
    return written ? std::string() : error;
  }
  void Store(const std::string& file, const std::string& key, const std::string& name,
             StoredValue value) {
    ASSERT_EQ(Put(file, SplitKeyPath(key), std::move(value), name), "");
  }

  belvane::test::TempDir dir_{"registry"};
  std::string machine_ = dir_.File("etc/machine.json");
  std::string user_ = dir_.File("home/user.json");
  std::vector<std::string> reports_;
};

TEST_F(RegistryTest, AFallBackIsStoredMachineWideUnlessTheMachineHiveIsReadOnly) {
  // Nothing anywhere, not even the machine-wide file: the default comes
  // back and is stored, so the next read finds it there.
  EXPECT_EQ(GetMachineSetting("tessik", "frmsplash", "GraphicsPath", "/default/"), "/default/");
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "GraphicsPath"), "/default/");

  // A per-user value wins over the default and is copied; it stays in the
  // per-user hive.
  Store(user_, kKey, "Other", {kTextType, "mine"});
  EXPECT_EQ(GetMachineSetting("tessik", "frmsplash", "Other", "/default/"), "mine");
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "Other"), "mine");
  EXPECT_EQ(GetSetting("tessik", "frmsplash", "Other", ""), "mine");

  // An empty default with nothing stored: nothing to copy.
  EXPECT_EQ(GetMachineSetting("tessik", "frmsplash", "Empty", ""), "");
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "Empty"), "");

  // A machine-wide value wins and is read without a write.
  Store(machine_, kKey, "GraphicsPath", {kTextType, "/srv/art/"});
  Store(user_, kKey, "GraphicsPath", {kTextType, "/home/me/art/"});
  const std::string before = ReadFile(machine_);
  EXPECT_EQ(GetMachineSetting("tessik", "frmsplash", "GraphicsPath", "/d/"), "/srv/art/");
  EXPECT_EQ(ReadFile(machine_), before);

  // Read-only: it cannot be opened with full access.
  ASSERT_EQ(chmod(machine_.c_str(), 0444), 0);

  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "GraphicsPath"), "");
  EXPECT_FALSE(WriteRegValue(Hive::LocalMachine, kKey, "GraphicsPath", "/x/"));
  CreateRegKey(Hive::LocalMachine, "SOFTWARE\\new");
  // Every time: the per-user value (or the default), and the file as it was.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(GetMachineSetting("tessik", "frmsplash", "GraphicsPath", "/d/"), "/home/me/art/");
  EXPECT_EQ(GetMachineSetting("tessik", "frmsplash", "Missing", "/d/"), "/d/");
  EXPECT_EQ(ReadFile(machine_), before);
  EXPECT_FALSE(std::filesystem::exists(machine_ + ".damaged"));
}

TEST_F(RegistryTest, ValuesReadBackAsTextByType) {
  const std::tuple<const char*, StoredValue, std::string> values[] = {
      {"WithZero", {kTextType, std::string("c:\\art\\\0", 8)}, "c:\\art\\"},
      {"WithoutZero", {kTextType, "c:\\art\\"}, "c:\\art\\"},
      {"Number", {4, std::string("\x05\x01\0\0", 4)}, "261"},
      {"Negative", {4, std::string("\xFE\xFF\xFF\xFF", 4)}, "-2"},
      {"Binary", {3, "\x01\x02"}, ""},
      {"Full", {kTextType, std::string(1024, 'a')}, std::string(1024, 'a')},
      {"TooLong", {kTextType, std::string(1025, 'a')}, ""},
      {"TooLongWithZero", {kTextType, std::string(1024, 'a') + '\0'}, ""}};
  for (const auto& [name, value, text] : values) {
    Store(machine_, kKey, name, value);
    EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, name), text) << name;
  }
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "Missing"), "");
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, "SOFTWARE\\nowhere", "Number"), "");
  // Keys and value names are found whatever their case.
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, "software\\TESSIK\\FrmSplash", "number"), "261");
}

TEST_F(RegistryTest, WritesKeepTheValuesType) {
  EXPECT_FALSE(WriteRegValue(Hive::LocalMachine, kKey, "GraphicsPath", "/a/")); // no key yet
  CreateRegKey(Hive::LocalMachine, kKey);
  EXPECT_TRUE(WriteRegValue(Hive::LocalMachine, kKey, "GraphicsPath", "/a/"));
  EXPECT_TRUE(WriteRegValue(Hive::LocalMachine, kKey, "graphicspath", "/b/"));
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "GRAPHICSPATH"), "/b/");
  // The name keeps the case it was created with.
  const HiveFile::Loaded hive = HiveFile(machine_).Load();
  const SettingsKey* key = hive.root.Walk(SplitKeyPath(kKey));
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(key->Values().size(), 1u);
  EXPECT_EQ(key->Values()[0].first, "GraphicsPath");
  EXPECT_EQ(key->Values()[0].second.data, "/b/"); // no zero byte written

  Store(machine_, kKey, "Count", {kNumberType, std::string(4, '\0')});
  // A number takes the text's leading number, half to even, all 32 bits
  // (read back signed); beyond them it is refused and keeps its value.
  const std::pair<const char*, const char*> numbers[] = {
      {"261", "261"},  {" 12.5 apples", "12"}, {"13.5", "14"},      {"-7", "-7"},
      {"apples", "0"}, {"4294967295", "-1"},   {"5000000000", "-1"}};
  for (const auto& [text, read] : numbers) {
    EXPECT_EQ(WriteRegValue(Hive::LocalMachine, kKey, "Count", text), text[0] != '5') << text;
    EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "Count"), read) << text;
  }

  // Values of another type, or too long to read, are left alone.
  Store(machine_, kKey, "Binary", {3, "\x01"});
  EXPECT_FALSE(WriteRegValue(Hive::LocalMachine, kKey, "Binary", "x"));
  Store(machine_, kKey, "Long", {kTextType, std::string(2000, 'x')});
  EXPECT_FALSE(WriteRegValue(Hive::LocalMachine, kKey, "Long", "short"));
  const HiveFile::Loaded after = HiveFile(machine_).Load();
  EXPECT_EQ(after.root.Walk(SplitKeyPath(kKey))->Value("Long")->data.size(), 2000u);
}

TEST_F(RegistryTest, KeysAreCreatedWithTheirParentsAndOnlyLeavesAreDeleted) {
  CreateRegKey(Hive::CurrentUser, "SOFTWARE\\a\\b\\c");
  CreateRegKey(Hive::CurrentUser, "SOFTWARE\\A\\B\\D"); // the same a and b
  HiveFile user(user_);
  const HiveFile::Loaded hive = user.Load();
  const SettingsKey* b = hive.root.Walk({"software", "a", "b"});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Subkeys().size(), 2u);

  DeleteRegKey(Hive::CurrentUser, "SOFTWARE\\a\\b"); // has subkeys: stays
  EXPECT_NE(user.Load().root.Walk({"SOFTWARE", "a", "b"}), nullptr);
  DeleteRegKey(Hive::CurrentUser, "SOFTWARE\\a\\b\\c\\"); // a trailing separator is no part
  EXPECT_EQ(user.Load().root.Walk({"SOFTWARE", "a", "b", "c"}), nullptr);
  EXPECT_NE(user.Load().root.Walk({"SOFTWARE", "a", "b", "d"}), nullptr);
  DeleteRegKey(Hive::CurrentUser, "SOFTWARE\\nowhere"); // nothing to delete
}

TEST_F(RegistryTest, ADamagedHiveIsReportedReadAsEmptyAndKeptWhenReplaced) {
  std::filesystem::create_directories(std::filesystem::path(machine_).parent_path());
  const std::string damaged = "{\"format\": \"belvane-settings-1\", \"keys\": {\"SOFTWARE\": [";
  std::ofstream(machine_) << damaged;

  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "GraphicsPath"), "");
  ASSERT_FALSE(reports_.empty());
  EXPECT_NE(reports_[0].find(machine_), std::string::npos) << reports_[0];
  EXPECT_NE(reports_[0].find("damaged"), std::string::npos) << reports_[0];

  // The setting falls back to the default and is stored in a sound file;
  // the damaged one is kept beside it.
  EXPECT_EQ(GetMachineSetting("tessik", "frmsplash", "GraphicsPath", "/d/"), "/d/");
  EXPECT_EQ(ReadFile(machine_ + ".damaged"), damaged);
  reports_.clear();
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "GraphicsPath"), "/d/");
  EXPECT_TRUE(reports_.empty());
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNeitherWrite) {
  CreateRegKey(Hive::LocalMachine, kKey);
  constexpr int kWrites = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        const std::string key = std::string(kKey) + "\\p" + std::to_string(c);
        CreateRegKey(Hive::LocalMachine, key);
        ok = WriteRegValue(Hive::LocalMachine, kKey,
                           "v" + std::to_string(c) + "_" + std::to_string(i), std::to_string(i)) &&
             ok;
      }
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const HiveFile::Loaded hive = HiveFile(machine_).Load();
  ASSERT_TRUE(hive.problem.empty()) << hive.problem;
  const SettingsKey* key = hive.root.Walk(SplitKeyPath(kKey));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Values().size(), 2u * kWrites);
  EXPECT_EQ(key->Subkeys().size(), 2u);
  // Nothing written beside the file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("etc")))
    EXPECT_TRUE(entry.path().filename() == "machine.json" ||
                entry.path().filename() == "machine.json.lock")
        << entry.path();
}

// A fault of the settings file met by a write: the write is refused with
// its reason and changes nothing, or (a link) goes to the link's target.
TEST_F(RegistryTest, AWriteThatCannotKeepTheHiveSoundChangesNothing) {
  Store(machine_, kKey, "Kept", {kTextType, "yes"});
  const std::string before = ReadFile(machine_);
  const std::vector<std::string> deep(kMaxDepth + 1, "k");
  EXPECT_NE(Put(machine_, deep, {}).find("nest deeper than 512"), std::string::npos);
  EXPECT_NE(Put(machine_, {"SOFTWARE"}, {kTextType, std::string(kMaxValueBytes + 1, 'x')})
                .find("larger than"),
            std::string::npos);
  EXPECT_EQ(ReadFile(machine_), before);
  // The deepest key the reader takes is written and reads back.
  EXPECT_EQ(Put(machine_, std::vector<std::string>(kMaxDepth, "k"), {}), "");
  const HiveFile::Loaded deepest = HiveFile(machine_).Load();
  EXPECT_EQ(deepest.problem, "");
  ASSERT_NE(deepest.root.Walk(std::vector<std::string>(kMaxDepth, "k")), nullptr);
}

TEST_F(RegistryTest, AHiveThatCannotBeReadIsNeverReplaced) {
  Store(machine_, kKey, "Kept", {kTextType, "yes"});
  const std::string before = ReadFile(machine_);
  // Readable by no one but its owner: another user may write it, not read it.
  ASSERT_EQ(::chmod(machine_.c_str(), 0602), 0);
  ASSERT_EQ(::chmod(std::filesystem::path(machine_).parent_path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  std::filesystem::remove(machine_ + ".lock"); // the other user makes their own
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      _exit(3);
    const std::string error = Put(machine_, {"SOFTWARE"}, {});
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(error.empty() ? 1 : (error.find("cannot be read") != std::string::npos ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(machine_), before);
}

TEST_F(RegistryTest, AHiveThatIsALinkIsWrittenThroughToItsTarget) {
  const std::string target = dir_.File("shared/settings.json");
  Store(target, kKey, "Kept", {kTextType, "yes"});
  std::filesystem::create_directories(std::filesystem::path(machine_).parent_path());
  std::filesystem::create_symlink("../shared/settings.json", machine_);
  ASSERT_TRUE(WriteRegValue(Hive::LocalMachine, kKey, "Kept", "changed"));
  EXPECT_TRUE(std::filesystem::is_symlink(machine_));
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "Kept"), "changed");
  EXPECT_NE(ReadFile(target).find("changed"), std::string::npos);
  // A link to nothing is refused, and stays.
  const std::string dangling = dir_.File("etc/dangling.json");
  std::filesystem::create_symlink(dir_.File("nowhere/settings.json"), dangling);
  EXPECT_NE(Put(dangling, {"SOFTWARE"}, {}).find("which does not exist"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
}

TEST_F(RegistryTest, FilesOfKilledWritersGoAndAHeldLockIsWaitedForABoundedTime) {
  Store(machine_, kKey, "Kept", {kTextType, "yes"});
  const std::string text = ReadFile(machine_);
  // What killed writers leave (this writer's and an older one's), and a
  // user's own copy, which stays.
  for (const char* name : {".tmp-a1B2c3", ".Xy12Zq", ".backup"})
    std::ofstream(machine_ + name) << text;
  ASSERT_TRUE(WriteRegValue(Hive::LocalMachine, kKey, "Kept", "again"));
  EXPECT_FALSE(std::filesystem::exists(machine_ + ".tmp-a1B2c3"));
  EXPECT_FALSE(std::filesystem::exists(machine_ + ".Xy12Zq"));
  EXPECT_TRUE(std::filesystem::exists(machine_ + ".backup"));
  const std::string lock = machine_ + ".lock";
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u); // no one else may open it

  HiveFile::SetLockWait(std::chrono::milliseconds(300));
  // Held through a lock file only writers can open: a writer like us, at
  // work; the write is refused once the wait is over. Held through a lock
  // file others could open (as older writers made it): its holder is not a
  // writer, and a fresh lock file takes its place.
  for (const mode_t mode : {0600, 0644}) {
    ASSERT_EQ(::chmod(lock.c_str(), mode), 0);
    const int holder = ::open(lock.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::string error = Put(machine_, {"SOFTWARE"}, {});
    ::close(holder);
    if (mode == 0600)
      EXPECT_NE(error.find("being changed by another program"), std::string::npos) << error;
    else
      EXPECT_EQ(error, "");
  }
  HiveFile::SetLockWait(std::chrono::milliseconds(10000));
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsFileText, AnyTextParsesWithoutFailingAndSoundHivesRoundTrip) {
  SettingsKey root;
  SettingsKey& key = root.Make({"SOFTWARE", "tessik", "frmsplash"});
  key.SetValue("GraphicsPath", {kTextType, "/srv/Grafik/Übersicht/"});
  key.SetValue("Zero", {kTextType, std::string("a\0", 2)});
  key.SetValue("Latin1", {kTextType, "caf\xE9"}); // not UTF-8: kept as bytes
  key.SetValue("Number", {kNumberType, std::string("\xFF\xFF\xFF\x7F", 4)});
  key.SetValue("Binary", {3, std::string("\0\x01\xFF", 3)});
  root.Make({"SOFTWARE", "empty"});
  const ParsedHive again = ParseHive(FormatHive(root));
  EXPECT_EQ(again.problem, "");
  EXPECT_TRUE(again.root == root);

  const std::string sound = FormatHive(root);
  for (std::size_t cut = 0; cut < sound.size(); cut += 7)
    EXPECT_FALSE(ParseHive(sound.substr(0, cut)).problem.empty()) << cut;
  std::string deep = "{\"format\":\"belvane-settings-1\",\"keys\":";
  for (int i = 0; i < 600; ++i)
    deep += "{\"k\":{\"keys\":";
  EXPECT_FALSE(ParseHive(deep).problem.empty());
  for (const char* bad :
       {"[]", "{}", "{\"format\":\"belvane-settings-1\",\"values\":{\"a\":{\"text\":\"b\"}}}",
        "{\"format\":\"belvane-settings-1\",\"keys\":{\"a\":{\"values\":{\"v\":{\"number\":-"
        "3000000000}}}}}",
        "{\"format\":\"belvane-settings-1\",\"keys\":{\"a\":{\"values\":{\"v\":{\"type\":3,\"hex\":"
        "\"ABC\"}}}}}",
        "{\"format\":\"belvane-settings-1\",\"keys\":{\"a\\\\b\":{}}}", "\xFF\xFE garbage"})
    EXPECT_FALSE(ParseHive(bad).problem.empty()) << bad;
}

TEST(SettingsLocations, ProgramsOfTheBuildTreeUseItsOwnHivesAndPages) {
  ASSERT_TRUE(RunningFromBuildTree());
  EXPECT_NE(HiveFilePath(Hive::LocalMachine).find("/settings/machine.json"), std::string::npos);
  EXPECT_NE(HiveFilePath(Hive::CurrentUser).find("/settings/user.json"), std::string::npos);
  const std::string graphics = DefaultGraphicsFolder();
  ASSERT_FALSE(graphics.empty());
  EXPECT_EQ(graphics.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(graphics + "butterfly.html"));
  EXPECT_TRUE(std::filesystem::exists(graphics + "nobutterfly.html"));

  setenv("BELVANE_MACHINE_SETTINGS", "/tmp/elsewhere.json", 1);
  EXPECT_EQ(HiveFilePath(Hive::LocalMachine), "/tmp/elsewhere.json");
  SetHiveFilePath(Hive::LocalMachine, "/tmp/chosen.json");
  EXPECT_EQ(HiveFilePath(Hive::LocalMachine), "/tmp/chosen.json");
  SetHiveFilePath(Hive::LocalMachine, "");
  unsetenv("BELVANE_MACHINE_SETTINGS");
}

} // namespace
