// The `belvane catalogue` commands as a maintainer runs them, and the
// catalogue tools and service against careless operators and hostile
// files: imports killed midway, journals readers cannot roll back,
// functions that reach native code, damaged pages, output that cannot be
// written, and catalogue files that disappear or break while in use.
#include "cli_run.hpp"
#include "error_number.hpp"
#include "temp_dir.hpp"

#include "data/sqlite/sqlite_catalogue.hpp"
#include "data/tools/catalogue_check.hpp"
#include "data/tools/sample_catalogue.hpp"
#include "text/error.hpp"

#include <gmock/gmock.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>

using namespace belvane;
using namespace belvane::data;
using belvane::test::ErrorNumber;
using ::testing::AllOf;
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
  void Write(const std::string& name, const std::string& content) {
    test::WriteFile(dir_.File(name), content);
  }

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

  // Runs `belvane catalogue import` made to kill itself at `point` of its
  // work; says whether it died there (the shell reports SIGKILL as 137).
  bool ImportKilledAt(const std::string& db, const std::string& csv, const char* point) {
    return Belvane("catalogue import --db '" + db + "' --table VEHICLE_PART " + csv, "out.txt",
                   std::string("BELVANE_IMPORT_KILL_AT=") + point + " ")
               .status == 137;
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
      // A negative seed is refused, not wrapped round to a huge one.
      {"sample --out neg.db --seed -1", -1, "from 0 up"},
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
    if (placed) {
      EXPECT_EQ(Rows(fresh, "VEHICLE_PART"), 3000);
    }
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
  EXPECT_FALSE(fs::exists(db + ".import-partial"));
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
