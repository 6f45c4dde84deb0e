// The quote store on an SQLite file: the contract every backend meets, and
// what a file adds: its name in messages, ids beyond 32 bits written by
// another program, a file of the first release (items without versions) or
// of a later one, and faults during a save (a file locked by another
// program, one that cannot be written, one damaged under the store). A
// failed save says what happened, stores nothing and leaves the record set's
// changes in place, so that it can be tried again. Two programs saving at
// once wait for each other: quote_load.cpp.
#include "data/temp_dir.hpp"
#include "error_number.hpp"
#include "quote_store_contract.hpp"

#include "text/error.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace belvane;
using namespace belvane::data;
using belvane::test::AddLine;
using belvane::test::ErrorNumber;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

test::TempDir& Folder() {
  static test::TempDir dir("quote-store");
  return dir;
}

test::QuoteBackend SqliteBackend() {
  return {"Sqlite", [] {
            static int n = 0;
            return Folder().File("quotes-" + std::to_string(++n) + ".db");
          }};
}

// Runs SQL on the quote database as another program would; gives the first
// value of the last row it returns (-1 for none).
long Sql(const std::string& path, const std::string& sql) {
  long n = -1;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  auto keep = [](void* out, int, char** v, char**) {
    *static_cast<long*>(out) = v[0] ? std::atol(v[0]) : -1;
    return 0;
  };
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), keep, &n, &message) != SQLITE_OK) ADD_FAILURE() << message;
  sqlite3_free(message);
  sqlite3_close(db);
  return n;
}

// Quote Q1 of 200 lines; a program holding the file is waited for a moment
// only.
class SqliteQuoteStore : public ::testing::Test {
protected:
  void SetUp() override {
    store_ = std::make_unique<QuoteStore>(
        path_, QuoteStoreOptions{.busyTimeout = std::chrono::milliseconds(200)});
    QuoteHeader h;
    h.qtnno = "Q1";
    store_->SaveQuote(h);
    auto rs = store_->LoadItems("Q1", ItemKind::Labour);
    for (int i = 0; i < 200; ++i)
      AddLine(*rs, "Q1", "L" + std::to_string(i), 1.5);
    store_->SaveItems("Q1", *rs);
  }

  // A pending change of each kind: a new line, a changed one, a deleted one.
  RecordsetPtr PendingChanges() {
    auto rs = store_->LoadItems("Q1", ItemKind::Labour);
    rs->MoveFirst();
    rs->Collect("rrhour", Value(rs->Collect("rrhour").ToDouble() + 1));
    rs->MoveNext();
    rs->Delete();
    AddLine(*rs, "Q1", "NEW", 2.0);
    return rs;
  }

  static void ExpectStillPending(Recordset& rs) {
    std::map<RecordStatus, int> count;
    for (size_t r = 0; r < rs.StoredCount(); ++r)
      ++count[rs.StoredStatus(r)];
    EXPECT_EQ(count, (std::map<RecordStatus, int>{{RecordStatus::Unchanged, 198},
                                                  {RecordStatus::New, 1},
                                                  {RecordStatus::Modified, 1},
                                                  {RecordStatus::Deleted, 1}}));
  }

  // The stored items as text, to see that a failed save changed nothing.
  std::string Stored() {
    auto rs = store_->LoadItems("Q1", ItemKind::All);
    std::string out;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      out += rs->Collect("ITEMID").ToText() + ":" + rs->Collect("rrhour").ToText() + "\n";
    return out;
  }

  std::string path_ = SqliteBackend().newLocation();
  std::unique_ptr<QuoteStore> store_;
};

} // namespace

using belvane::test::QuoteStoreContract;

INSTANTIATE_TEST_SUITE_P(Sqlite, QuoteStoreContract, ::testing::Values(SqliteBackend()),
                         test::QuoteBackendName);

TEST(QuoteStore, FilesOfEarlierReleasesOpenAndLaterOnesAreRefusedByName) {
  std::string why;
  EXPECT_NE(ErrorNumber([] { QuoteStore("/nonexistent-dir/x/quotes.db"); }, &why), 0);
  EXPECT_THAT(why, HasSubstr("/nonexistent-dir/x/quotes.db"));
  for (const char* nowhere : {"", ":memory:", "file::memory:?cache=shared", "file:q?mode=memory"}) {
    EXPECT_EQ(ErrorNumber([&] { QuoteStore{nowhere}; }, &why), err::kInvalidCall) << nowhere;
    EXPECT_THAT(why, HasSubstr("gone when the program ends"));
  }

  // The first release kept items without versions, and no history.
  const std::string old = Folder().File("old.db");
  { QuoteStore made(old); }
  Sql(old, "ALTER TABLE quote_items DROP COLUMN rowversion; DROP TABLE belvane_schema; "
           "DROP TABLE quote_item_history; DROP TABLE quote_saves; "
           "INSERT INTO quotes (qtnno) VALUES ('Q100');"
           "INSERT INTO quote_items (qtnno, itemno, Category, rrhour) VALUES "
           "('Q100', '100', 'R&R', 1), ('Q100', '200', 'R&R', 2)");
  {
    QuoteStore store(old);
    auto rs = store.LoadItems("Q100", ItemKind::All);
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Collect("rowversion").ToInt32(), 1);
    rs->Collect("rrhour", Value(1.5));
    EXPECT_EQ(store.SaveItems("Q100", *rs).version, 2);
    // The items as they were become the first version, so the save shows.
    const auto history = store.History("Q100");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].note, "as stored before the history was kept");
    ASSERT_EQ(history[0].changes.size(), 1u);
    EXPECT_EQ(history[0].changes[0].kind, ItemChange::Kind::Changed);
  }

  // The second release copied every line at every version: version 1 had
  // 100 and 200; version 2 changed 100, removed 200 and added 300.
  const std::string copies = Folder().File("copies.db");
  { QuoteStore made(copies); }
  Sql(copies,
      "DROP TABLE quote_header_history; DROP INDEX quote_item_history_item; DROP INDEX "
      "quote_saves_save_id; ALTER TABLE quote_saves DROP COLUMN save_id; "
      "ALTER TABLE quote_saves DROP COLUMN db_login; ALTER TABLE quote_saves DROP COLUMN "
      "full_copy; ALTER TABLE quote_saves DROP COLUMN changes_kept; ALTER TABLE quote_saves "
      "DROP COLUMN header_changes; ALTER TABLE "
      "quote_item_history DROP COLUMN change_kind; UPDATE belvane_schema SET version = 2; "
      "INSERT INTO quotes (qtnno) VALUES ('Q100'); INSERT INTO quote_saves (qtnno, version, "
      "saved_at) VALUES ('Q100', 1, 0), ('Q100', 2, 0); INSERT INTO quote_items (ITEMID, "
      "qtnno, itemno, rrhour, rowversion) VALUES (1, 'Q100', '100', 1.5, 2), (3, 'Q100', "
      "'300', 3, 1); INSERT INTO quote_item_history (version, ITEMID, qtnno, itemno, rrhour, "
      "rowversion) VALUES (1, 1, 'Q100', '100', 1, 1), (1, 2, 'Q100', '200', 2, 1), (2, 1, "
      "'Q100', '100', 1.5, 2), (2, 3, 'Q100', '300', 3, 1)");
  {
    QuoteStore store(copies);
    auto rs = store.LoadItems("Q100", ItemKind::All);
    rs->MoveLast();
    rs->Collect("rrhour", Value(3.5));
    EXPECT_EQ(store.SaveItems("Q100", *rs).version, 3);
    // What it changed, not every line.
    EXPECT_EQ(Sql(copies, "SELECT COUNT(*) FROM quote_item_history WHERE version = 3"), 1);
    std::vector<std::string> seen; // "version: kind item ..., then each line's hours"
    for (const SavedVersion& v : store.History("Q100")) {
      std::string text = std::to_string(v.version) + ":";
      for (const ItemChange& c : v.changes)
        text += " " + std::to_string(int(c.kind)) + c.line.substr(11);
      auto then = store.VersionItems("Q100", v.version);
      for (then->MoveFirst(); !then->Eof(); then->MoveNext())
        text += " " + then->Collect("rrhour").ToText();
      seen.push_back(text);
    }
    EXPECT_THAT(seen, ::testing::ElementsAre("3: 1300 1.5 3.5", "2: 1100 0300 2200 1.5 3",
                                             "1: 0100 0200 1 2"));
  }
  Sql(old, "UPDATE belvane_schema SET version = " + std::to_string(QuoteStore::kSchemaVersion + 1));
  EXPECT_NE(ErrorNumber([&] { QuoteStore store(old); }, &why), 0);
  EXPECT_THAT(why, HasSubstr("made by a later release"));
}

TEST_F(SqliteQuoteStore, ItemIdsAlwaysFitTheRecordSet) {
  // Another program stored an item beyond the 32-bit ids: the quote still
  // opens, with an id that fits and finds the record again.
  Sql(path_, "INSERT INTO quote_items (ITEMID, DELITEM, tag, qtnno, itemno, script, Category, "
             "rrhour) VALUES (5000000000, 0, '1', 'Q1', '900', 'Big', 'R&R', 1)");
  auto loaded = store_->LoadItems("Q1", ItemKind::All);
  ASSERT_EQ(loaded->RecordCount(), 201);
  loaded->Find("itemno = '900'", 0, adSearchForward, adBookmarkFirst);
  ASSERT_FALSE(loaded->Eof());
  EXPECT_EQ(loaded->Collect("ITEMID").Type(), ValueType::Long);
  loaded->Collect("rrhour", Value(3.0));
  EXPECT_EQ(store_->SaveItems("Q1", *loaded).updated, 1);

  // New items never get an id past the 32-bit range, even after the
  // database's own counter has gone there.
  Sql(path_, "INSERT INTO quote_items (ITEMID, DELITEM, tag, qtnno, Category) VALUES "
             "(2147483647, 0, '1', 'Other', 'R&R')");
  AddLine(*loaded, "Q1", "300", 1.0);
  std::string why;
  EXPECT_NE(ErrorNumber([&] { store_->SaveItems("Q1", *loaded); }, &why), 0);
  EXPECT_THAT(why, HasSubstr("run out of item numbers"));
}

TEST_F(SqliteQuoteStore, ADatabaseLockedByAnotherProgramOrDamagedUnderTheStore) {
  const std::string before = Stored();
  auto rs = PendingChanges();
  // Another program is writing to the database and holds it for itself.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string why;
  EXPECT_EQ(ErrorNumber([&] { store_->SaveItems("Q1", *rs); }, &why), err::kDataService);
  EXPECT_THAT(why, AllOf(HasSubstr("Quote database " + path_), HasSubstr("kept the file busy"),
                         HasSubstr("Your changes are kept"), HasSubstr("PostgreSQL server")));
  ExpectStillPending(*rs);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(Stored(), before);
  // Once the other program lets go, the same save goes through, once.
  const SaveSummary s = store_->SaveItems("Q1", *rs);
  EXPECT_EQ(std::tuple(s.inserted, s.updated, s.deleted), std::tuple(1, 1, 1));

  rs = PendingChanges();
  // While no program has it open (so its log is folded into it), another
  // program overwrites every page after the first with garbage, and counts
  // the change in the header.
  store_.reset();
  ASSERT_FALSE(std::filesystem::exists(path_ + "-wal"));
  {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(std::filesystem::file_size(path_) - 4096, '\xA5');
    f.seekp(4096);
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    char counter = 0;
    f.seekg(27);
    f.read(&counter, 1);
    f.seekp(27);
    f.put(static_cast<char>(counter + 1));
  }
  EXPECT_EQ(ErrorNumber(
                [&] {
                  store_ = std::make_unique<QuoteStore>(path_);
                  store_->SaveItems("Q1", *rs);
                },
                &why),
            err::kDataService);
  EXPECT_THAT(why, AllOf(HasSubstr("Quote database " + path_), HasSubstr("malformed")));
  ExpectStillPending(*rs);
  // The failed save left no journal of a half-written change behind.
  EXPECT_FALSE(std::filesystem::exists(path_ + "-journal"));
}

TEST_F(SqliteQuoteStore, ADatabaseThatCannotBeWritten) {
  const std::string before = Stored();
  store_.reset();
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  // The folder stays open to all, so that readers can share the file's
  // write-ahead log. Root writes whatever the permissions say: the save runs
  // in a child that has given up root when the test runs as root.
  ASSERT_EQ(::chmod(Folder().Path().c_str(), 0777), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    QuoteStore store(path_);
    auto rs = store.LoadItems("Q1", ItemKind::Labour);
    rs->MoveFirst();
    rs->Collect("rrhour", Value(9.0));
    std::string why;
    const long n = ErrorNumber([&] { store.SaveItems("Q1", *rs); }, &why);
    ::_exit(n != err::kDataService                      ? 11
            : why.find("readonly") == std::string::npos ? 12
            : rs->Status() != RecordStatus::Modified    ? 13
                                                        : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "11: no error, 12: unclear message, 13: changes dropped";
  ::chmod(path_.c_str(), 0644);
  store_ = std::make_unique<QuoteStore>(path_);
  EXPECT_EQ(Stored(), before);
}
