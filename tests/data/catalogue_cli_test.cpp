// The catalogue maintainer's tools, through the library and as the
// `belvane catalogue` commands: the sample catalogue as the editors will
// read it, CSV import (all or nothing, with the line of the first fault,
// following the catalogue's enciphered columns) and the check; and the tools
// and service against careless operators and hostile files: imports killed
// midway, journals readers cannot roll back, functions that reach native
// code, damaged pages, output that cannot be written, targets that are not
// catalogue files (devices, pipes, folders, links), numbers out of range, and
// catalogue files that disappear or break while in use.
#include "cli_run.hpp"
#include "error_number.hpp"
#include "failing_env.hpp"
#include "temp_dir.hpp"

#include "catalogue/sqlite_catalogue.hpp"
#include "cipher/field.hpp"
#include "text/error.hpp"
#include "tools/catalogue_check.hpp"
#include "tools/catalogue_writer.hpp"
#include "tools/csv_import.hpp"
#include "tools/sample_catalogue.hpp"

#include <gmock/gmock.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

using namespace belvane;
using namespace belvane::data;
using belvane::test::ErrorNumber;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

long long Rows(const std::string& catalogue, const std::string& table) {
  SqliteCatalogue cat(catalogue);
  return cat.OpenRecordset("SELECT count(*) AS n FROM " + table)->Collect("n").ToInt32();
}

class CatalogueFaults : public ::testing::Test {
protected:
  // Runs `belvane <args>` in the test folder; `out` is where standard
  // output goes.
  test::CliResult Belvane(const std::string& args, const std::string& out = "out.txt",
                          const std::string& prefix = "") {
    return test::RunBelvane(dir_.Path(), args, "/dev/null", out, prefix);
  }
  void Write(const std::string& name, const std::string& s) { test::WriteFile(dir_.File(name), s); }

  std::string SmallCatalogue(const std::string& name) {
    tools::WriteSampleCatalogueFile(dir_.File(name),
                                    {.models = 2, .partsPerModel = 50, .labourItems = 8});
    return dir_.File(name);
  }

  // A CSV of `rows` parts for VEHICLE_PART.
  std::string PartsCsv(const std::string& name, int rows) {
    std::string csv = "make,cat_no,ItemNo,Script,QTY,unitcost\n";
    for (int i = 0; i < rows; ++i)
      csv += "KIA,C" + std::to_string(i % 50) + ",P" + std::to_string(i) +
             ",Front bumper bar reinforcement and brackets " + std::to_string(i) + ",1,12.5\n";
    return test::WriteFile(dir_.File(name), csv);
  }

  // Whether an import in a process of its own died where its environment killed it.
  static bool ImportKilledAt(const std::string& db, const std::string& csv, const char* point) {
    const pid_t child = ::fork();
    if (child == 0) {
      test::FailingEnv env;
      env.killAt = point;
      tools::ImportCsv({db, "VEHICLE_PART", csv, {}, &env}); // else not killed: exits
      ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == 9;
  }

  test::TempDir dir_{"catalogue-faults"};
};

} // namespace

// The commands as a maintainer runs them, in order on one folder: each
// command's exit status, what it must say (on either stream) and, where
// given, its whole standard output or what it must not say.
TEST_F(CatalogueFaults, CommandsExitAndReportAsAMaintainerExpects) {
  SmallCatalogue("cat.db");
  Write("other.key", "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223");
  Write("bad.csv", "make,cat_no,ItemNo,PARTNAME,QTY\nK,C,P1,BONNET,1\nK,C,P2,GUARD,x\n");
  Write("good.csv", "make,cat_no,ItemNo,PARTNAME,QTY\nK,C,P1,BONNET,1\n");
  fs::create_directories(dir_.File("folder.db"));
  struct Case {
    std::string args;
    int status; // -1: any failure (a usage error of the option parser)
    const char* says;
    const char* to = "out.txt";  // where standard output goes
    const char* out = nullptr;   // the whole of standard output
    const char* absent = "\x01"; // said nowhere
  };
  const Case cases[] = {
      // A number out of range is refused, not wrapped round or saturated.
      {"sample --out neg.db --seed -1", -1, "--seed: -1 is out of range"},
      {"sample --out big.db --seed 18446744073709551616", -1,
       "give a whole number from 0 to 18446744073709551615"},
      {"sample --out hex.db --models 0x10", -1, "--models: \"0x10\" is not a whole number"},
      {"query --db cat.db --limit 9223372036854775808 \"SELECT 1\"", -1,
       "--limit: 9223372036854775808 is out of range; give a whole number from 0 to "
       "9223372036854775807"},
      {"sample --out s.db --models 2 --parts-per-model 10 --labour-items 8", 0, "20 rows"},
      {"sample --models 2", -1, "--out or --pg"},
      {"sample --out s2.db --pg postgresql:///x", -1, "--out excludes --pg"},
      {"sample --out folder.db --models 1", 2, "folder", "out.txt", nullptr, "Success"},
      {"check --db s.db", 0, "0 do not decipher"},
      {"check --db s.db --key-file other.key", 1, "does not decipher under the current key"},
      {"import --db s.db --table VEHICLE_PART --encipher PARTNAME bad.csv", 1,
       "Nothing of bad.csv was written"},
      {"import --db s.db --table VEHICLE_PART --encipher PARTNAME good.csv", 0,
       "Imported 1 rows into VEHICLE_PART"},
      {"query --db s.db \"SELECT count(*) AS n FROM VEHICLE_PART\"", 0, "", "out.txt", "n\n21\n"},
      {"query --db s.db \"DELETE FROM VEHICLE_PART\"", 2, "read-only"},
      {"query --db s.db \"SELECT fts3_tokenizer('simple')\"", 2, "fts3_tokenizer", "out.txt", ""},
      // Texts are escaped: no control character reaches the terminal.
      {"query --db cat.db \"SELECT 'a' || char(9) || 'b' || char(10) || 'c\\\\d' || char(27) || "
       "'[2J' || char(155) AS v, x'FF41' AS w, 'Müller' AS u\"",
       0, "", "out.txt", "v\tw\tu\na\\tb\\nc\\\\d\\x1B[2J\\xC2\\x9B\t\\xFFA\tMüller\n"},
      // A query without end stops at the limit, its rows printed as they came.
      {"query --db cat.db --limit 3 \"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
       "FROM c) SELECT x FROM c\"",
       0, "stopped after 3 rows", "out.txt", "x\n1\n2\n3\n"},
      // Output that cannot be written is a failure.
      {"check --db cat.db", 2, "No space left on device", "/dev/full"},
      {"query --db cat.db \"SELECT 1\"", 2, "No space left on device", "/dev/full"},
      {"recover --db cat.db", 2, "No space left on device", "/dev/full"},
      {"query --db cat.db \"SELECT * FROM VEHICLE_PART\"", 2, "No space left on device",
       "/dev/full"},
  };
  for (const Case& c : cases) {
    const auto r = Belvane("catalogue " + c.args, c.to);
    SCOPED_TRACE(c.args);
    EXPECT_TRUE(c.status < 0 ? r.status != 0 : r.status == c.status) << r.status << r.err;
    EXPECT_THAT(r.out + r.err, AllOf(HasSubstr(c.says), Not(HasSubstr(c.absent))));
    EXPECT_EQ(r.out, c.out ? c.out : r.out);
  }
  EXPECT_TRUE(fs::is_directory(dir_.File("folder.db")));
  // Numbers print with "." whatever the user's locale.
  EXPECT_EQ(
      Belvane("catalogue query --db cat.db \"SELECT 2.75 AS h\"", "out.txt", "LC_ALL=de_DE.UTF-8 ")
          .out,
      "h\n2.75\n");
}

TEST_F(CatalogueFaults, AnImportKilledAtAnyPointLeavesTheOldOrTheNewCatalogue) {
  const std::string db = SmallCatalogue("cat.db");
  const long long before = Rows(db, "VEHICLE_PART");
  const std::string csv = PartsCsv("parts.csv", 3000);
  const std::string fresh = dir_.File("fresh.db");
  fs::copy_file(db, db + ".as-it-was");
  // Every point of the work, into an existing and into a new catalogue:
  // until the rename the old catalogue (or none), after it the new one.
  for (const char* point :
       {"locked", "copying", "copied", "rows", "committed", "written", "renamed"}) {
    SCOPED_TRACE(point);
    const bool placed = std::string_view(point) == "renamed";
    ASSERT_TRUE(ImportKilledAt(db, csv, point));
    EXPECT_FALSE(fs::exists(db + "-journal"));
    EXPECT_EQ(Rows(db, "VEHICLE_PART"), before + (placed ? 3000 : 0));
    EXPECT_TRUE(tools::CheckCatalogue(db).damage.empty());
    if (placed) fs::copy_file(db + ".as-it-was", db, fs::copy_options::overwrite_existing);

    if (std::string_view(point) == "copying") continue; // a new catalogue copies nothing
    ASSERT_TRUE(ImportKilledAt(fresh, csv, point));
    EXPECT_EQ(fs::exists(fresh), placed);
    EXPECT_EQ(placed ? Rows(fresh, "VEHICLE_PART") : 3000, 3000);
    EXPECT_FALSE(fs::exists(fresh + "-journal"));
    fs::remove(fresh);
  }

  // An import left to finish goes in whole, whatever the killed ones left.
  const auto r = Belvane("catalogue import --db cat.db --table VEHICLE_PART parts.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Rows(db, "VEHICLE_PART"), before + 3000);
  EXPECT_FALSE(fs::exists(db + ".import-partial"));
}

TEST_F(CatalogueFaults, AReaderThatMeetsAnInterruptedChangeSaysHowToRecover) {
  const std::string db = SmallCatalogue("cat.db");
  const long long before = Rows(db, "VEHICLE_PART");
  // Another program changes the catalogue in place and dies midway.
  const pid_t child = ::fork();
  if (child == 0) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    sqlite3_exec(h,
                 "PRAGMA cache_size = 1; BEGIN; DELETE FROM VEHICLE_PART; "
                 "UPDATE LABOUR_ITEM SET Script = 'x'",
                 nullptr, nullptr, nullptr);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(fs::exists(db + "-journal"));

  std::string why;
  EXPECT_EQ(ErrorNumber([&] { SqliteCatalogue cat(db); }, &why), err::kDataService);
  EXPECT_THAT(
      why, AllOf(HasSubstr("was interrupted"), HasSubstr("belvane catalogue recover --db " + db)));
  auto r = Belvane("catalogue check --db cat.db");
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("catalogue recover"));

  r = Belvane("catalogue recover --db cat.db");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("rolled back"));
  EXPECT_EQ(Rows(db, "VEHICLE_PART"), before);
  r = Belvane("catalogue recover --db cat.db");
  EXPECT_THAT(r.out, HasSubstr("nothing to recover"));
}

// Functions that reach native code are refused, in queries (the command
// table shows one-argument fts3_tokenizer) and in views of the file's own
// schema; functions without side effects still work.
TEST_F(CatalogueFaults, QueriesAndTheFilesSchemaCannotReachNativeCode) {
  const std::string db = SmallCatalogue("cat.db");
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h,
                         "CREATE VIEW js AS SELECT json('{}') AS j;"
                         "CREATE VIEW plain AS SELECT upper('a') AS u;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(h);
  SqliteCatalogue cat(db);
  // Two arguments would set a pointer that the next full-text statement
  // calls.
  for (const char* sql : {"SELECT fts3_tokenizer('simple', x'4141414141414141') AS a",
                          "SELECT load_extension('/tmp/x.so') AS a", "SELECT * FROM js"})
    EXPECT_EQ(ErrorNumber([&] { cat.OpenRecordset(sql); }), err::kBadCommand) << sql;
  EXPECT_EQ(cat.OpenRecordset("SELECT * FROM plain")->Collect("u").ToText(), "A");
}

TEST_F(CatalogueFaults, CheckFindsADestroyedTablePage) {
  const std::string db = SmallCatalogue("cat.db");
  const auto at = SqliteCatalogue(db).OpenRecordset("SELECT rootpage, page_size FROM "
                                                    "sqlite_schema, pragma_page_size WHERE name = "
                                                    "'VEHICLE_PART'");
  const long pageSize = at->Collect("page_size").ToInt32();
  std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp((at->Collect("rootpage").ToInt32() - 1) * pageSize);
  f << std::string(static_cast<size_t>(pageSize), '\x5A') << std::flush;
  // The row count is answered from an index and still looks right...
  EXPECT_EQ(ErrorNumber([&] { Rows(db, "VEHICLE_PART"); }), 0);
  // ...but the check reads every page.
  const auto r = Belvane("catalogue check --db cat.db");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("Damaged: "));
}

TEST_F(CatalogueFaults, ADatabaseThatCannotBeWrittenIsNotBlamedOnACsvLine) {
  const std::string db = SmallCatalogue("cat.db");
  const long long before = Rows(db, "VEHICLE_PART");
  PartsCsv("parts.csv", 60000);
  // Files may not grow past 1 MB: the copy fills up as rows go in.
  const auto r = Belvane("catalogue import --db cat.db --table VEHICLE_PART parts.csv", "out.txt",
                         "trap '' XFSZ; ulimit -f 1024; ");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, AllOf(HasSubstr("Catalogue cat.db"), Not(HasSubstr(" line "))));
  EXPECT_EQ(Rows(db, "VEHICLE_PART"), before);
  // Nothing the import made is left: no copy, no journal beside it.
  for (const auto& entry : fs::directory_iterator(dir_.Path()))
    EXPECT_THAT(entry.path().filename().string(),
                AnyOf("cat.db", "parts.csv", "out.txt", "err.txt"));
}

// The tools write beside the target and rename over it, which would replace
// whatever is there: only a regular file or nothing is ever replaced, and a
// link is written through. A device node of the test's own (root only),
// a pipe, a folder and a link.
TEST_F(CatalogueFaults, OnlyACatalogueFileIsReplacedAndALinkIsWrittenThrough) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod(dir_.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0644), 0);
  fs::create_directories(dir_.File("folder"));
  Write("g.csv", "make,cat_no,ItemNo\nK,C,P1\n");
  const auto kind = [&](const std::string& name) {
    struct stat st {};
    return ::lstat(dir_.File(name).c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0u;
  };
  for (const std::string name : {"null", "pipe", "folder"}) {
    if (name == "null" && !root) continue;
    const auto was = kind(name);
    for (const std::string cmd : {"sample --models 1 --out ", "import --table ALLMODEL --db "}) {
      SCOPED_TRACE(cmd + name);
      const auto r = Belvane("catalogue " + cmd + name + (cmd[0] == 'i' ? " g.csv" : ""));
      EXPECT_NE(r.status, 0);
      EXPECT_THAT(r.err, HasSubstr("not a catalogue file, and is never replaced"));
      EXPECT_EQ(kind(name), was);
    }
    // Nor does a reader wait on a pipe for good or read a device.
    EXPECT_THAT(Belvane("catalogue check --db " + name, "out.txt", "timeout 20 ").err,
                HasSubstr("not a database file"));
  }
  EXPECT_EQ(fs::directory_iterator(dir_.File("folder")), fs::directory_iterator());

  const std::string db = SmallCatalogue("real.db");
  fs::create_symlink("real.db", dir_.File("link.db"));
  fs::create_symlink("none.db", dir_.File("dangling.db"));
  EXPECT_EQ(Belvane("catalogue import --db link.db --table VEHICLE_PART g.csv").status, 0);
  EXPECT_EQ(Belvane("catalogue sample --models 3 --out link.db").status, 0);
  EXPECT_EQ(kind("link.db"), S_IFLNK);
  EXPECT_EQ(Rows(db, "ALLMODEL"), 3);
  EXPECT_THAT(Belvane("catalogue sample --out dangling.db").err, HasSubstr("does not exist"));
  EXPECT_FALSE(fs::exists(dir_.File("none.db")));
  // The copy's name taken by a link is refused, not followed.
  fs::create_symlink("g.csv", db + ".import-partial");
  EXPECT_NE(Belvane("catalogue import --db real.db --table ALLMODEL g.csv").status, 0);
  EXPECT_EQ(test::ReadFile(dir_.File("g.csv")), "make,cat_no,ItemNo\nK,C,P1\n");
  if (!root) GTEST_SKIP() << "not root, so no device node could be made: that case was not run";
}

// --- The catalogue service when its file goes away or breaks ----------------

TEST_F(CatalogueFaults, ACatalogueFileThatDisappearsOrBreaksWhileInUse) {
  const std::string db = SmallCatalogue("cat.db");
  SqliteCatalogue cat(db);
  auto m = cat.OpenRecordset("SELECT MAKE, cat_no FROM ALLMODEL");
  const std::string make = m->Collect("MAKE").ToText(), catNo = m->Collect("cat_no").ToText();
  RecordsetPtr rs;
  cat.GetVehicleParts(rs, make, catNo, "", 0);
  const long before = rs->RecordCount();
  ASSERT_GT(before, 0);

  // Removed: the open catalogue keeps reading the file it opened; a new
  // one says the file is gone.
  const std::string moved = dir_.File("moved.db");
  fs::rename(db, moved);
  cat.GetVehicleParts(rs, make, catNo, "", 0);
  EXPECT_EQ(rs->RecordCount(), before);
  std::string why;
  EXPECT_EQ(ErrorNumber([&] { SqliteCatalogue gone(db); }, &why), err::kDataService);
  EXPECT_THAT(why, AllOf(HasSubstr(db), HasSubstr("does not exist")));

  // Cut short under an open catalogue: a read fails with the file named,
  // and nothing crashes.
  SqliteCatalogue open(moved);
  fs::resize_file(moved, 3 * 4096);
  EXPECT_EQ(ErrorNumber([&] { open.GetVehicleParts(rs, make, catNo, "", 0); }, &why),
            err::kDataService);
  EXPECT_THAT(why, HasSubstr(moved));

  // A file that is not a catalogue, or a folder, cannot be opened.
  const std::string garbage = test::WriteFile(dir_.File("garbage.db"), std::string(4096, 'x'));
  for (const std::string& path : {garbage, dir_.Path()}) {
    EXPECT_EQ(ErrorNumber([&] { SqliteCatalogue bad(path); }, &why), err::kDataService) << path;
    EXPECT_THAT(why, HasSubstr(path));
  }
}

// The sample catalogue as the editors read it: every mask, plain and
// enciphered hours, the odd vehicles, parts of every side for its state.
// The same seed gives the same file, byte for byte; options are checked.
TEST(SampleCatalogue, HoldsWhatTheEditorsMeet) {
  test::TempDir dir("sample");
  tools::WriteSampleCatalogueFile(dir.File("sample.db"), {});
  SqliteCatalogue cat(dir.File("sample.db"));
  // A model's ids: MAKE, cat_no, NRMA_ID, MTA_ID, THIRD_ID, BODY_ID.
  auto model = [&cat](int id) {
    auto m = cat.OpenRecordset(
        "SELECT * FROM ALLMODEL JOIN BODY USING (MODEL_ID) WHERE MODEL_ID = " + std::to_string(id));
    return [m](const char* field) { return m->Collect(field).ToText(); };
  };
  const auto v = model(1001);
  RecordsetPtr rs;
  cat.GetLabourItems(rs, kScheduleNrma, v("NRMA_ID"), v("MTA_ID"), v("BODY_ID"));
  std::set<int> masks;
  int plain = 0, enciphered = 0;
  for (; !rs->Eof(); rs->MoveNext()) {
    const int mask = rs->Collect("allow_tick").ToInt16();
    masks.insert(mask);
    for (const char* field : {"rrhour", "pthour"}) {
      const Value& hours = rs->Collect(field);
      EXPECT_EQ(hours.IsNull(), (mask & (field[0] == 'r' ? 4 : 1)) == 0) << field;
      if (hours.IsNull()) continue;
      const bool secret = hours.ToText().size() >= 16;
      (secret ? enciphered : plain) += 1;
      const double h = secret ? std::stod(cipher::DecryptField(hours.ToText())) : hours.ToDouble();
      EXPECT_TRUE(h > 0.0 && h < 20.0) << h;
    }
  }
  EXPECT_EQ(masks, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_GT(plain, 10);
  EXPECT_GT(enciphered, 10);
  for (auto [schedule, id] :
       {std::pair{kScheduleMta, "MTA_ID"}, std::pair{kScheduleThird, "THIRD_ID"},
        std::pair{kScheduleCp, "NRMA_ID"}}) {
    cat.GetLabourItems(rs, schedule, v(id), "", v("BODY_ID"));
    EXPECT_GT(rs->RecordCount(), 30) << schedule;
  }
  // A vehicle whose MTA items need the second id, and one without third
  // party items.
  const auto fallback = model(1004), noThird = model(1005);
  cat.GetLabourItems(rs, kScheduleMta, fallback("MTA_ID"), "", fallback("BODY_ID"));
  EXPECT_EQ(rs->RecordCount(), 0);
  cat.GetLabourItems(rs, kScheduleMta, fallback("MTA_ID"), fallback("NRMA_ID"),
                     fallback("BODY_ID"));
  EXPECT_GT(rs->RecordCount(), 0);
  cat.GetLabourItems(rs, kScheduleThird, noThird("THIRD_ID"), "", noThird("BODY_ID"));
  EXPECT_EQ(rs->RecordCount(), 0);

  const int16_t state = cat.OpenRecordset("select * from cinfo")->Collect("State").ToInt16();
  cat.GetVehicleParts(rs, v("MAKE"), v("cat_no"), v("BODY_ID"), state);
  ASSERT_GT(rs->RecordCount(), 50);
  std::set<std::string> sides, names;
  for (; !rs->Eof(); rs->MoveNext()) {
    sides.insert(rs->Collect("SIDE").IsNull() ? "null" : rs->Collect("SIDE").ToText());
    const std::string partname = rs->Collect("PARTNAME").ToText();
    if (partname.find_first_not_of(' ') != std::string::npos)
      names.insert(cipher::DecryptField(partname));
    const std::string partno = rs->Collect("partno").ToText();
    if (!partno.empty()) {
      EXPECT_THAT(cipher::DecryptField(partno), HasSubstr("-"));
    }
  }
  EXPECT_EQ(sides, (std::set<std::string>{"L", "O", "R", "null"})); // never blank: "/H CLIP"
  EXPECT_THAT(names, Contains("NUMBER PLATE BRACKET"));
  EXPECT_THAT(names, Not(Contains("NUMBER PLATE BRACKET (EUROPEAN)"))); // state 2 only
  EXPECT_EQ(cat.OpenRecordset("SELECT * FROM ITEM_2 WHERE CATEGORY = 'PRT'")->RecordCount(), 11);
  EXPECT_TRUE(tools::CheckCatalogue(dir.File("sample.db")).Clean());

  const tools::SampleOptions small{7, 2, 100, 20}, other{8, 2, 100, 20};
  for (auto [name, options] : {std::pair{"a.db", small}, {"b.db", small}, {"c.db", other}})
    tools::WriteSampleCatalogueFile(dir.File(name), options);
  EXPECT_EQ(test::ReadFile(dir.File("a.db")), test::ReadFile(dir.File("b.db")));
  EXPECT_NE(test::ReadFile(dir.File("a.db")), test::ReadFile(dir.File("c.db")));
  EXPECT_EQ(Rows(dir.File("a.db"), "VEHICLE_PART"), 200);
  for (tools::SampleOptions bad :
       {tools::SampleOptions{1, 0, 1, 1}, tools::SampleOptions{1, 1, -1, 1},
        tools::SampleOptions{1, 1, 1, 1000}}) {
    EXPECT_EQ(ErrorNumber([&] { tools::WriteSampleCatalogueFile(dir.File("bad.db"), bad); }),
              err::kInvalidCall);
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.db")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.db.partial")));
  }
}

// --- Import --------------------------------------------------------------------

class Import : public ::testing::Test {
protected:
  void SetUp() override { tools::SqliteCatalogueWriter(db_).Commit(); }
  tools::ImportResult Run(const std::string& table, const std::string& csv,
                          std::vector<std::string> encipher = {}) {
    return tools::ImportCsv(
        {db_, table, test::WriteFile(dir_.File("in.csv"), csv), std::move(encipher)});
  }
  // The error number of an import that must fail, its description in `why`.
  long Fails(const std::string& table, const std::string& csv, std::string* why,
             std::vector<std::string> encipher = {}) {
    return ErrorNumber([&] { Run(table, csv, std::move(encipher)); }, why);
  }
  test::TempDir dir_{"import"};
  std::string db_ = dir_.File("catalogue.db");
};

TEST_F(Import, QuotedFieldsNullsAndEncipheredColumnsGoInAsWritten) {
  const auto result =
      Run("vehicle_part",
          "\xEF\xBB\xBFmake,cat_no,ItemNo,PARTNAME,SIDE,QTY,unitcost,partno,Group,Script\r\n"
          "KESTREL,KS100,P001,\"BUMPER, FRONT \"\"SPORT\"\"\",O,1,420.50,KS-1,"
          "FRONT BUMPER,Bumper bar\r\n"
          "KESTREL,KS100,P002,\"TWO\nLINES\",,2,,\"\",BONNET,\r\n"
          "\r\n"
          "KESTREL,KS100,P003,  ,L, 3 ,1.5,  ,L/H FRONT GUARD,\n",
          {"PARTNAME"});
  EXPECT_EQ(result.rows, 3);
  EXPECT_EQ(result.table, "VEHICLE_PART");
  EXPECT_FALSE(result.createdDatabase);

  // PARTNAME as asked; partno and Group as the catalogue lists them.
  SqliteCatalogue cat(db_);
  auto rs = cat.OpenRecordset("SELECT * FROM VEHICLE_PART ORDER BY rowid");
  EXPECT_EQ(cipher::DecryptField(rs->Collect("PARTNAME").ToText()), "BUMPER, FRONT \"SPORT\"");
  EXPECT_EQ(cipher::DecryptField(rs->Collect("partno").ToText()), "KS-1");
  EXPECT_EQ(cipher::DecryptField(rs->Collect("Group").ToText()), "FRONT BUMPER");
  EXPECT_EQ(rs->Collect("Script"), Value("Bumper bar")); // not listed: plain
  EXPECT_EQ(rs->Collect("unitcost"), Value(420.5));
  EXPECT_TRUE(rs->Collect("body_id").IsNull()); // not in the file
  rs->MoveNext();
  EXPECT_EQ(cipher::DecryptField(rs->Collect("PARTNAME").ToText()), "TWO\nLINES");
  EXPECT_TRUE(rs->Collect("SIDE").IsNull());   // unquoted empty: Null
  EXPECT_EQ(rs->Collect("partno"), Value("")); // quoted empty: empty text, not enciphered
  EXPECT_TRUE(rs->Collect("unitcost").IsNull());
  rs->MoveNext();
  EXPECT_EQ(rs->Collect("PARTNAME"), Value("  ")); // blank: left blank
  EXPECT_EQ(rs->Collect("partno"), Value("  "));
  EXPECT_EQ(rs->Collect("QTY"), Value(3));
  EXPECT_TRUE(tools::CheckCatalogue(db_).bad.empty());
}

TEST_F(Import, HoursKeepTheirKindAndNewEncipheredColumnsAreRecorded) {
  Run("LABOUR_ITEM",
      "schedule,sched_id,ItemNo,rrhour,pthour,allow_tick\n"
      "0,N1,L010,1.5,2.5,7\n"
      "0,N1,L011,F409B4ADC95996D4,,4\n",
      {"pthour"});
  SqliteCatalogue cat(db_);
  auto rs = cat.OpenRecordset("SELECT rrhour, pthour FROM LABOUR_ITEM ORDER BY rowid");
  EXPECT_EQ(rs->Collect("rrhour"), Value(1.5)); // a plain number stays a number
  EXPECT_EQ(cipher::DecryptField(rs->Collect("pthour").ToText()), "2.5");
  rs->MoveNext();
  EXPECT_EQ(rs->Collect("rrhour"), Value("F409B4ADC95996D4")); // 16 characters: text
  // Hours that are neither a plain number below 16 characters nor an
  // enciphered number are refused rather than left for the check to find.
  std::string why;
  for (const std::string& bad :
       {std::string("one hour"), std::string("1.250000000000000"), cipher::EncryptField("abc")}) {
    EXPECT_NE(Fails("LABOUR_ITEM", "schedule,sched_id,ItemNo,rrhour\n0,S1,L3," + bad + "\n", &why),
              0);
    EXPECT_THAT(why, HasSubstr("in.csv line 2: column rrhour")) << bad;
  }

  // --encipher on a column without values: taken and listed. On one that
  // already holds plain values it would leave the column mixed: refused.
  Run("ITEM_2", "ItemNo,Script,CATEGORY\nG1,SECRET,PRT\n", {"Script"});
  Run("ITEM_2", "ItemNo,SIDE,CATEGORY\nG2,L,PRT\n");
  EXPECT_NE(Fails("ITEM_2", "ItemNo,SIDE,CATEGORY\nG3,R,PRT\n", &why, {"SIDE"}), 0);
  EXPECT_THAT(why, HasSubstr("already holds"));
  // An import puts a new file in place; a catalogue opened before it reads
  // the old one until it is opened again.
  SqliteCatalogue after(db_);
  auto listed = after.OpenRecordset(
      "SELECT rule FROM CIPHER_COLUMN WHERE table_name = 'ITEM_2' AND column_name = 'Script'");
  ASSERT_EQ(listed->RecordCount(), 1);
  EXPECT_EQ(listed->Collect("rule"), Value("always"));
  EXPECT_EQ(Rows(db_, "ITEM_2"), 2);
}

TEST_F(Import, AFaultStopsTheImportWithItsLineAndNumberAndNothingIsWritten) {
  Run("VEHICLE_PART", "make,cat_no,ItemNo\nKESTREL,KS100,P000\n");
  struct Case {
    std::string csv;
    long line;
    long number;
    const char* reason;
    const char* table = "VEHICLE_PART";
  };
  const std::string parts = "make,cat_no,ItemNo\nK,C,P1\nK,C,";
  const Case cases[] = {
      {"make,cat_no,ItemNo\nK,C,P1\nK,C\n", 3, err::kInvalidCall, "2 fields; the header has 3"},
      {"make,cat_no,ItemNo,QTY\nK,C,P1,1\nK,C,P2,1\nK,C,P3,two\n", 4, err::kTypeMismatch,
       "QTY: \"two\" is not a whole number"},
      {"make,cat_no,ItemNo,unitcost\nK,C,P1,12.5.1\n", 2, err::kTypeMismatch, "not a number"},
      {"make,cat_no,ItemNo,PARTNAME\nK,C,P1,\"A\nB\"\nK,C\n", 4, err::kInvalidCall, "fields"},
      {"make,cat_no,ItemNo\nK,C,P1\n,C,P2\n", 3, err::kBadCommand, "NOT NULL"},
      {"make,cat_no,ItemNo\nK,C,\"P1\n", 2, err::kInvalidCall, "not closed"},
      {"make,cat_no,ItemNo\nK,C,\"P1\"x\n", 2, err::kInvalidCall, "after the closing quote"},
      {"make,nosuch\n", 1, err::kInvalidCall, "no column \"nosuch\""},
      {"make,make\n", 1, err::kInvalidCall, "twice"},
      {"schedule,sched_id,ItemNo,allow_tick\n0,N,L,8\n", 2, err::kBadCommand, "CHECK",
       "LABOUR_ITEM"},
      // Bytes that are not UTF-8 (the decoder's own test has the rest): a
      // lone byte, an overlong form, beyond U+10FFFF, cut short.
      {parts + "\xFF\n", 3, err::kInvalidCall, "the text is not valid UTF-8"},
      {parts + "\xE0\x80\xAF\n", 3, err::kInvalidCall, "not valid UTF-8"},
      {parts + "\xF4\x90\x80\x80\n", 3, err::kInvalidCall, "not valid UTF-8"},
      {parts + "\xE2\x82\n", 3, err::kInvalidCall, "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(Fails(c.table, c.csv, &why), c.number) << c.csv;
    EXPECT_THAT(
        why, AllOf(HasSubstr("in.csv line " + std::to_string(c.line) + ":"), HasSubstr(c.reason)))
        << c.csv;
  }
  EXPECT_EQ(Rows(db_, "VEHICLE_PART"), 1);
  EXPECT_EQ(Rows(db_, "LABOUR_ITEM"), 0);

  // A line break of a Windows file, also at the very end, ends the line;
  // inside a line a lone carriage return is kept.
  const auto records = tools::ParseCsv("a,b\r\n1,2\r", "x.csv");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].fields[1].text, "2");
  EXPECT_EQ(tools::ParseCsv("a,\"b\"\r", "x.csv")[0].fields[1].text, "b");
  EXPECT_EQ(tools::ParseCsv("a,b\rc\n", "x.csv")[0].fields[1].text, "b\rc");
}

// The longest record is read whole and one byte more is refused, wherever
// the record starts in the blocks the reader takes.
TEST(CsvReader, TakesRecordsUpToTheLimitAndRefusesLongerOnes) {
  constexpr size_t kMax = tools::CsvReader::kMaxRecordBytes;
  const std::pair<size_t, size_t> cases[] = {{0, kMax}, {700 << 10, kMax}, {700 << 10, kMax + 1}};
  for (const auto& [before, size] : cases) {
    SCOPED_TRACE(std::to_string(before) + " " + std::to_string(size));
    std::istringstream in("h\n" + std::string(before, 'a') + "\n" + std::string(size, 'x') +
                          "\r\nlast\n");
    tools::CsvReader reader(in, "big.csv");
    tools::CsvRecord rec;
    std::string why;
    const long number = ErrorNumber(
        [&] {
          while (reader.Next(rec) && rec.fields[0].text != "last")
            ASSERT_LE(rec.fields[0].text.size(), kMax);
        },
        &why);
    EXPECT_EQ(number, size > kMax ? err::kInvalidCall : 0);
    EXPECT_EQ(why, size > kMax ? "big.csv line 3: a record is longer than 32 MiB" : "");
  }
}

// Wrong options are refused before anything is written; a missing database
// is created, and removed again when the import fails.
TEST_F(Import, WrongOptionsAreRefusedAndAMissingDatabaseIsCreatedOnlyForAGoodImport) {
  const std::string csv = "make,cat_no,ItemNo,QTY\nK,C,P1,1\n";
  std::string why;
  EXPECT_EQ(Fails("NOSUCH", csv, &why), err::kNoSuchTable);
  EXPECT_EQ(Fails("VEHICLE_PART", csv, &why, {"PARTNAME"}), err::kInvalidCall);
  EXPECT_EQ(Fails("VEHICLE_PART", csv, &why, {"QTY"}), err::kInvalidCall);
  EXPECT_THAT(why, HasSubstr("holds numbers"));
  EXPECT_EQ(ErrorNumber([&] {
              tools::ImportCsv({db_, "VEHICLE_PART", dir_.File("none.csv"), {}});
            }),
            53);
  EXPECT_EQ(Rows(db_, "VEHICLE_PART"), 0);

  db_ = dir_.File("new.db");
  EXPECT_NE(Fails("ITEM_2", "ItemNo,CATEGORY\nG1\n", nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(db_));
  EXPECT_TRUE(Run("ITEM_2", "ItemNo,CATEGORY\nG1,PRT\n").createdDatabase);
  EXPECT_EQ(Rows(db_, "ITEM_2"), 1);
  EXPECT_EQ(Rows(db_, "ALLMODEL"), 0); // the whole catalogue schema
}

// --- Check ---------------------------------------------------------------------

TEST(Check, ReportsValuesThatDoNotDecipherAndMissingTables) {
  test::TempDir dir("check");
  cipher::SetFieldKeyText(
      "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20212223");
  const std::string foreign = cipher::EncryptField("FRONT BUMPER");
  cipher::ResetFieldKey();
  const std::string good = cipher::EncryptField("FRONT BUMPER");
  ASSERT_NE(foreign, good);

  const std::string path = dir.File("c.db");
  {
    tools::SqliteCatalogueWriter w(path, {"DIAGRAM_MAKE"});
    auto part = [&w](Value partname, Value partno, Value group) {
      w.Insert("VEHICLE_PART",
               {Value("K"), Value("C"), Value(), Value(), Value("P"), std::move(partname), Value(),
                Value("O"), Value(1), Value(), std::move(partno), std::move(group)});
    };
    part(Value(good), Value(""), Value(good));               // rowid 1: fine
    part(Value(foreign), Value(), Value(good));              // 2: another key
    part(Value("   "), Value("NOT HEX"), Value(good + " ")); // 3: blank and trailing blank fine
    part(Value(), Value(good.substr(0, 20)), Value(12));     // 4: 20 digits; 2 digits
    for (Value rr : {Value(1.5), Value("2.5"), Value(cipher::EncryptField("1.5")), Value("abc"),
                     Value(cipher::EncryptField("BONNET"))})
      w.Insert("LABOUR_ITEM", {Value(int16_t{0}), Value("N"), Value(), Value("L"), Value(),
                               std::move(rr), Value(), Value(int16_t{7})});
    w.Commit();
  }
  const auto report = tools::CheckCatalogue(path);
  EXPECT_FALSE(report.Clean());
  EXPECT_THAT(report.missing, Contains("table DIAGRAM_MAKE"));
  std::vector<std::string> bad;
  for (const auto& b : report.bad)
    bad.push_back(b.table + "." + b.column + " " + std::to_string(b.rowid) + ": " + b.reason);
  EXPECT_THAT(bad, ::testing::ElementsAre(
                       "LABOUR_ITEM.rrhour 4: \"abc\" is neither a number nor enciphered",
                       "LABOUR_ITEM.rrhour 5: deciphers to a text that is not a number",
                       "VEHICLE_PART.PARTNAME 2: does not decipher under the current key",
                       "VEHICLE_PART.partno 3: not hexadecimal, so not an enciphered value",
                       "VEHICLE_PART.partno 4: 20 digits: an enciphered value has a multiple of 16",
                       "VEHICLE_PART.Group 4: 2 digits: an enciphered value has a multiple of 16"));
  EXPECT_EQ(report.enciphered, 10);
  EXPECT_THAT(report.tables, Contains(::testing::Field(&tools::CheckedTable::rows, 5)));
}
