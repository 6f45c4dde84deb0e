// The settings store (the results the diagram window relies on; hives
// missing, read-only, damaged, unreadable or linked; writes beyond its
// limits; writers killed or blocking; two processes at once; the `belvane
// settings` command) and the diagram window headless (its page, the answer
// through the page's trap, pages without one, the window kept loaded).

#include "../data/cli_run.hpp"
#include "../data/temp_dir.hpp"
#include "catalogue/sqlite_catalogue.hpp"
#include "cipher/field.hpp"
#include "data/recordset.hpp"
#include "decimal_comma.hpp"
#include "diagram/frm_butterfly.hpp"
#include "diagram/registry.hpp"
#include "diagram/settings_store.hpp"
#include "failing_env.hpp"
#include "forms/page_host.hpp"
#include "forms/runtime.hpp"
#include "forms/simulated_user.hpp"
#include "tools/sample_catalogue.hpp"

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
#include <set>

using namespace belvane;
using namespace belvane::diagram;

namespace {

constexpr const char* kKey = "SOFTWARE\\tessik\\frmsplash";

using test::ReadFile;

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
                         StoredValue value, const std::string& name = "V",
                         files::Env& env = files::Env::Default()) {
    std::string error;
    const bool written = HiveFile(file, env).Update(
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

  test::TempDir dir_{"registry"};
  std::string machine_ = dir_.File("etc/machine.json");
  std::string user_ = dir_.File("home/user.json");
  std::vector<std::string> reports_;
};

// The diagram window with hives of its own and a headless runtime.
class ButterflyTest : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    runtime.Reset();
  }
  void TearDown() override {
    RegistryTest::TearDown();
    runtime.Reset();
  }
  void GraphicsPath(const std::string& folder) {
    CreateRegKey(Hive::LocalMachine, kKey);
    ASSERT_TRUE(WriteRegValue(Hive::LocalMachine, kKey, "GraphicsPath", folder));
  }
  // A graphics folder of the test's own with both pages.
  std::string PageFolder(const std::string& page) {
    const std::string folder = dir_.File("art") + "/";
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "butterfly.html", page);
    test::WriteFile(folder + "nobutterfly.html", page);
    return folder;
  }
  // Shows the window with `play` as the user; returns the answer.
  std::pair<bool, std::string> Show(frmButterfly& form, bool drawing, std::function<void()> play) {
    runtime.QueueModal([play = std::move(play)](forms::Form&) { play(); });
    form.ShowForm(drawing);
    return {form.mbSearchGroup, form.msSearchStr};
  }

  forms::HeadlessRuntime& runtime = forms::ThreadHeadlessRuntime();
  forms::SimulatedUser user;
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

TEST_F(RegistryTest, ValuesReadBackAsTextWritesKeepTheirTypeKeysComeWithTheirParents) {
  EXPECT_FALSE(WriteRegValue(Hive::LocalMachine, kKey, "GraphicsPath", "/a/")); // no key yet
  CreateRegKey(Hive::LocalMachine, kKey);
  EXPECT_TRUE(WriteRegValue(Hive::LocalMachine, kKey, "GraphicsPath", "/a/"));
  EXPECT_TRUE(WriteRegValue(Hive::LocalMachine, kKey, "graphicspath", "/b/"));
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "GRAPHICSPATH"), "/b/");

  Store(machine_, kKey, "Count", {kNumberType, std::string(4, '\0')});
  // A number takes the text's leading number ("." whatever the locale),
  // half to even, all 32 bits (read back signed); beyond them it is refused
  // and keeps its value.
  const test::DecimalCommaLocale german;
  ASSERT_TRUE(german.set);
  const std::pair<const char*, const char*> numbers[] = {
      {"261", "261"},  {" 12.5 apples", "12"}, {"13.5", "14"},       {"-7", "-7"},
      {"apples", "0"}, {"4294967295", "-1"},   {"5000000000", "-1"}, {"1.5e3", "1500"}};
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
  const SettingsKey* key = after.root.Walk(SplitKeyPath(kKey));
  EXPECT_EQ(key->Value("Long")->data.size(), 2000u);
  EXPECT_EQ(key->Values()[0].first, "GraphicsPath"); // the case it was created with
  EXPECT_EQ(key->Values()[0].second.data, "/b/");    // no zero byte written

  // Values of every type read back as text.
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

  // Keys are created with their parents; only leaves are deleted.
  CreateRegKey(Hive::CurrentUser, "SOFTWARE\\a\\b\\c");
  CreateRegKey(Hive::CurrentUser, "SOFTWARE\\A\\B\\D"); // the same a and b
  HiveFile user(user_);
  const HiveFile::Loaded hive = user.Load();
  const SettingsKey* b = hive.root.Walk({"software", "a", "b"});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Subkeys().size(), 2u);

  DeleteRegKey(Hive::CurrentUser, "SOFTWARE\\a\\b");      // has subkeys: stays (d is read below)
  DeleteRegKey(Hive::CurrentUser, "SOFTWARE\\a\\b\\c\\"); // a trailing separator is no part
  EXPECT_EQ(user.Load().root.Walk({"SOFTWARE", "a", "b", "c"}), nullptr);
  EXPECT_NE(user.Load().root.Walk({"SOFTWARE", "a", "b", "d"}), nullptr);
}

TEST_F(RegistryTest, ADamagedHiveIsReportedAndKeptWhenReplacedAnUnreadableOneNeverReplaced) {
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

  // A hive that cannot be read is never replaced.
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

TEST_F(RegistryTest, TwoWritersAtOnceLoseNothingKilledWritersFilesGoHeldLocksAreWaitedFor) {
  CreateRegKey(Hive::LocalMachine, kKey);
  constexpr int kWrites = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      int failed = 0;
      for (int i = 0; i < kWrites; ++i) {
        CreateRegKey(Hive::LocalMachine, std::string(kKey) + "\\p" + std::to_string(c));
        failed += !WriteRegValue(Hive::LocalMachine, kKey, std::to_string(c * 100 + i), "x");
      }
      _exit(failed);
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

  // Files of killed writers go; a held lock is waited for a bounded time.
  Store(machine_, kKey, "Kept", {kTextType, "yes"});
  const std::string text = ReadFile(machine_);
  // What killed writers leave (this writer's and an older one's), and a
  // user's own copy, which stays.
  for (const char* name : {".tmp-a1B2c3", ".Xy12Zq", ".backup"})
    std::ofstream(machine_ + name) << text;
  ASSERT_TRUE(WriteRegValue(Hive::LocalMachine, kKey, "Kept", "again"));
  for (const char* name : {".tmp-a1B2c3", ".Xy12Zq", ".backup"})
    EXPECT_EQ(std::filesystem::exists(machine_ + name), name == std::string(".backup")) << name;
  const std::string lock = machine_ + ".lock";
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
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u); // no one else may open it
}

// A fault of the settings file met by a write: the write is refused with
// its reason and changes nothing, or (a link) goes to the link's target.
TEST_F(RegistryTest, AWriteThatCannotKeepTheHiveSoundChangesNothingALinkIsWrittenThrough) {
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

  const std::string target = dir_.File("shared/settings.json");
  Store(target, kKey, "Kept", {kTextType, "yes"});
  std::filesystem::create_directories(std::filesystem::path(user_).parent_path());
  std::filesystem::create_symlink("../shared/settings.json", user_);
  ASSERT_TRUE(WriteRegValue(Hive::CurrentUser, kKey, "Kept", "changed"));
  EXPECT_TRUE(std::filesystem::is_symlink(user_));
  EXPECT_EQ(ReadRegValue(Hive::CurrentUser, kKey, "Kept"), "changed");
  EXPECT_NE(ReadFile(target).find("changed"), std::string::npos);
  // A link to nothing is refused, and stays.
  const std::string dangling = dir_.File("etc/dangling.json");
  std::filesystem::create_symlink(dir_.File("nowhere/settings.json"), dangling);
  EXPECT_NE(Put(dangling, {"SOFTWARE"}, {}).find("which does not exist"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
}

TEST_F(RegistryTest, AWriteThatFailsAtAnyStepKeepsTheOldHiveWholeAndSaysWhy) {
  Store(machine_, kKey, "Kept", {kTextType, "yes"});
  const std::string before = ReadFile(machine_);
  const std::string full = ": No space left on device", lock = machine_ + ".lock" + full;
  const std::pair<const char*, std::string> steps[] = {
      {"open", "cannot open " + lock},
      {"lock", "cannot lock " + lock},
      {"mkstemp", "cannot write beside " + machine_ + full},
      {"write", "cannot write " + machine_ + ".tmp-"},
      {"fsync", "cannot write " + machine_ + ".tmp-"},
      {"rename", "cannot replace " + machine_ + full},
      {"fsync-dir", ""}}; // after the rename: the new hive is in place
  for (const auto& [step, says] : steps) {
    SCOPED_TRACE(step);
    test::FailingEnv env;
    env.failAt = step;
    const std::string error = Put(machine_, {"SOFTWARE"}, {kTextType, "new"}, "V", env);
    EXPECT_TRUE(says.empty() ? error.empty() : error.starts_with(says) && error.ends_with(full))
        << error;
    EXPECT_EQ(ReadFile(machine_) == before, !says.empty());
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("etc")))
      EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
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

TEST_F(ButterflyTest, TheTextComesBackAsThePageGivesItAnyCaseOfCancelCancelsAndNoTrapNoText) {
  GraphicsPath(PageFolder("<input type=hidden id=event_trap value=''><p id=x data-group='Front "
                          "Bumper'>a</p><button id=c data-cancel>Cancel</button>"));
  frmButterfly form;
  EXPECT_EQ(Show(form, true, [&] { user.ClickOnPage(form.wb1, "x"); }),
            std::make_pair(true, std::string("Front Bumper")));
  EXPECT_EQ(Show(form, true, [&] { EXPECT_TRUE(user.CancelPage(form.wb1)); }),
            std::make_pair(false, std::string()));
  // Any case of "cancel" cancels; "Cancelled" is a group like any other.
  for (const std::string trap : {"cancel", "Cancel", "CANCEL", "Cancelled"}) {
    const auto answer = Show(form, true, [&] {
      form.wb1.Document()->Find("event_trap")->Value(trap);
      EXPECT_TRUE(user.ClickOnPage(form.wb1, "event_trap"));
    });
    const bool group = trap == "Cancelled";
    EXPECT_EQ(answer, std::make_pair(group, group ? trap : std::string())) << trap;
  }
  // A page without an input trap can only be closed.
  for (const char* page :
       {"<p id=x data-group='ROOF'>Roof</p>",
        "<button id=event_trap>trap</button><p id=x data-group='ROOF'>Roof</p>"}) {
    GraphicsPath(PageFolder(page));
    frmButterfly bare;
    const auto answer = Show(bare, true, [&] {
      EXPECT_TRUE(user.ClickOnPage(bare.wb1, "x")); // the click lands; nothing comes of it
      EXPECT_TRUE(bare.Visible());
      EXPECT_TRUE(user.Close(bare));
    });
    EXPECT_EQ(answer, std::make_pair(false, std::string())) << page;
  }
}

TEST_F(ButterflyTest, AStoredFolderIsJoinedAsItStandsAndAMissingPageOrASystemFolderIsReported) {
  // A folder of pages of its own passes; the system's, the users' and the
  // hidden folders, and one without pages, are refused and say why.
  const std::string art = PageFolder("<p>drawing</p>");
  std::filesystem::remove(art + "butterfly.html");
  EXPECT_EQ(GraphicsFolderProblem(art), "");
  EXPECT_EQ(GraphicsFolderProblem(DefaultGraphicsFolder()), "");
  const std::string system = "folder, whose files a diagram page must not read";
  const std::string hidden = dir_.File("art/.ssh") + "/";
  std::filesystem::create_directories(hidden);
  for (const auto& [folder, why] : std::vector<std::pair<std::string, std::string>>{
           {"", "is empty."},
           {"/", "the root " + system},
           {"/usr/share/../", "a system " + system},
           {"/home", "holds a home " + system},
           {"/root/.ssh/", "is in /root/, which holds the system's own files"},
           {"/etc/ssl/private/", "is in /etc/, which holds"},
           {hidden, "is in the hidden folder " + hidden + ", where programs keep private"},
           {art + "../", "holds no diagram pages (neither butterfly.html nor nobutterfly.html)"},
           {art + "nobutterfly.html/", "is not a folder"},
           {"d:\\art\\", "cannot be found"}}) {
    const std::string problem = GraphicsFolderProblem(folder);
    EXPECT_TRUE(problem.find(why) != std::string::npos &&
                problem.ends_with(" Set GraphicsPath to the folder of the diagram pages, a folder "
                                  "of their own holding butterfly.html and nobutterfly.html."))
        << folder << ": " << problem;
  }
  // A folder without the page asked for: the window says so and goes.
  GraphicsPath(art);
  frmButterfly form;
  const auto answer = Show(form, true, [&] {
    EXPECT_EQ(form.wb1.LocationURL(), art + "butterfly.html");
    EXPECT_FALSE(form.Visible());
  });
  EXPECT_EQ(answer, std::make_pair(false, std::string()));
  // A system folder: the window says why and shows nothing.
  GraphicsPath("/usr/share/../");
  frmButterfly refused;
  refused.ShowForm(true);
  EXPECT_FALSE(refused.Loaded());
  EXPECT_FALSE(refused.mbSearchGroup);
  ASSERT_EQ(runtime.Messages().size(), 2u);
  EXPECT_NE(runtime.Messages()[0].prompt.find(art + "butterfly.html could not be loaded"),
            std::string::npos);
  EXPECT_NE(runtime.Messages()[1].prompt.find(system), std::string::npos)
      << runtime.Messages()[1].prompt;
}

TEST_F(ButterflyTest, APanelPickedComesBackAndTheWindowStaysLoadedBetweenSearches) {
  UnloadButterflyForm(); // never shown on this thread: nothing made
  EXPECT_EQ(ButterflyFormIfCreated(), nullptr);
  frmButterfly& form = ButterflyForm();
  EXPECT_EQ(ButterflyFormIfCreated(), &form);
  EXPECT_EQ(Show(form, true, [&] { EXPECT_TRUE(user.PickGroupOnPage(form.wb1, "ROOF")); }),
            std::make_pair(true, std::string("ROOF")));
  // The default folder, stored as the setting on the way.
  EXPECT_EQ(form.wb1.LocationURL(), DefaultGraphicsFolder() + "butterfly.html");
  EXPECT_EQ(ReadRegValue(Hive::LocalMachine, kKey, "GraphicsPath"), DefaultGraphicsFolder());
  // Shown again (even for a make without a drawing): the same page, the last
  // answer cleared; the close box gives none and unloads the window.
  const forms::HtmlDocument* page = form.wb1.Document();
  EXPECT_EQ(Show(form, false, [&] { EXPECT_EQ(form.wb1.Document(), page); }),
            std::make_pair(false, std::string()));
  EXPECT_FALSE(form.Loaded());
  Show(form, false, [&] { user.PickGroupOnPage(form.wb1, "BONNET"); });
  EXPECT_TRUE(form.Loaded()); // hidden by the pick, still loaded
  UnloadButterflyForm();
  EXPECT_FALSE(form.Loaded());
}

// Every panel of both pages names a group that the sample catalogue's parts
// carry for every body of every model, so each finds parts.
TEST_F(ButterflyTest, EveryPanelOfThePagesFindsPartsInTheSampleCatalogue) {
  std::set<std::string> groups[2];
  for (int p = 0; p < 2; ++p) {
    auto document = forms::HtmlDocument::FromHtml(
        test::ReadFile(DefaultGraphicsFolder() + (p ? "nobutterfly.html" : "butterfly.html")));
    ASSERT_NE(document->Find("event_trap"), nullptr) << p;
    EXPECT_EQ(document->Find("event_trap")->TagName(), "input");
    for (const auto& element : document->Elements())
      if (const std::string* g = element->Attribute("data-group")) groups[p].insert(*g);
  }
  EXPECT_EQ(groups[0], groups[1]);
  EXPECT_EQ(groups[0].size(), 16u);

  const std::string path = dir_.File("sample.db");
  data::tools::WriteSampleCatalogueFile(path, {});
  cipher::InitFieldCipher();
  data::SqliteCatalogue catalogue(path);
  auto bodies = catalogue.OpenRecordset(
      "SELECT a.MAKE, a.cat_no, b.BODY_ID FROM ALLMODEL a JOIN BODY b ON b.MODEL_ID = a.MODEL_ID");
  int checked = 0;
  for (; !bodies->Eof(); bodies->MoveNext(), ++checked) {
    data::RecordsetPtr parts;
    catalogue.GetVehicleParts(parts, bodies->Fields(0).Value().ToText(),
                              bodies->Fields(1).Value().ToText(),
                              bodies->Fields(2).Value().ToText(), 1);
    std::set<std::string> found;
    for (; !parts->Eof(); parts->MoveNext())
      found.insert(cipher::DecryptField(parts->Fields("Group").Value().ToText()));
    for (const std::string& g : groups[0])
      EXPECT_TRUE(found.count(g)) << g << " has no parts for body "
                                  << bodies->Fields(2).Value().ToText();
  }
  EXPECT_GT(checked, 8);
}

// `belvane <args>` on the hive file `machine` as an administrator runs it;
// standard output and error as one text.
test::CliResult Belvane(const std::string& machine, const std::string& args,
                        const std::string& out = "out.txt") {
  static test::TempDir folder("settings-cli-run");
  auto run = test::RunBelvane(folder.Path(), args, "/dev/null", out,
                              "BELVANE_MACHINE_SETTINGS='" + machine + "' BELVANE_USER_SETTINGS='" +
                                  machine + ".user' ");
  run.out += run.err;
  return run;
}

TEST(SettingsCli, SetGetAndDeleteAValueOfTheMachineWideHiveWithinTheLimits) {
  test::TempDir dir("settings-cli");
  const std::string hive = dir.File("machine.json");
  const std::string key = "'SOFTWARE\\tessik\\frmsplash'";

  EXPECT_EQ(Belvane(hive, "settings set " + key + " GraphicsPath /srv/art/").status, 0);
  EXPECT_EQ(Belvane(hive, "settings get 'software\\TESSIK\\frmsplash' graphicspath").out,
            "/srv/art/\n");
  EXPECT_EQ(Belvane(hive, "settings set --number " + key + " Count -5").status, 0);
  EXPECT_EQ(Belvane(hive, "settings get " + key + " Count").out, "-5\n");
  EXPECT_EQ(Belvane(hive, "settings set --number " + key + " Count lots").status, 2);
  EXPECT_EQ(Belvane(hive, "settings delete " + key + " Count").status, 0);
  const auto missing = Belvane(hive, "settings get " + key + " Count");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("no value \"Count\""), std::string::npos) << missing.out;
  // The per-user hive is another file.
  EXPECT_EQ(Belvane(hive, "settings get --user " + key + " GraphicsPath").status, 1);

  const auto refused = Belvane("/proc/no/such/settings.json", "settings set " + key + " A b");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("administrator"), std::string::npos) << refused.out;

  // Key paths beyond the limits are refused and change nothing.
  const std::string before = test::ReadFile(hive);
  for (const int names : {513, 40000}) {
    std::string path;
    for (int i = 0; i < names; ++i)
      path += "k\\";
    const auto deep = Belvane(hive, "settings set '" + path + "' V v");
    EXPECT_EQ(deep.status, 2) << names;
    EXPECT_NE(deep.out.find("at most 512 names"), std::string::npos) << deep.out.substr(0, 200);
  }
  EXPECT_EQ(test::ReadFile(hive), before);
  // Output that cannot be written is a failure, for every command.
  for (const std::string& args :
       {"settings get " + key + " GraphicsPath", std::string("version")}) {
    const auto lost = Belvane(hive, args, "/dev/full");
    EXPECT_EQ(lost.status, 2) << args;
    EXPECT_NE(lost.out.find("cannot write the output"), std::string::npos) << lost.out;
  }
}

} // namespace
