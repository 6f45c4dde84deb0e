// The quote store on an SQLite file: the contract every backend meets, and
// what a file adds: its name in messages, ids beyond 32 bits written by
// another program, a file of the first release (items without versions) or
// of a later one, and two programs saving to one file at once.
#include "error_number.hpp"
#include "quote_store_contract.hpp"
#include "temp_dir.hpp"

#include "text/error.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace belvane;
using namespace belvane::data;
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

// Runs SQL on the quote database as another program would.
void RawSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string why = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

void AddLabour(Recordset& rs, const std::string& itemno, double hours) {
  rs.AddNew();
  rs.Collect("qtnno", Value("Q100"));
  rs.Collect("itemno", Value(itemno));
  rs.Collect("Category", Value("R&R"));
  rs.Collect("rrhour", Value(hours));
}

class SqliteQuoteStore : public ::testing::Test {
protected:
  void SetUp() override {
    store_ = std::make_unique<QuoteStore>(path_);
    QuoteHeader h;
    h.qtnno = "Q100";
    store_->SaveQuote(h);
  }
  std::string path_ = SqliteBackend().newLocation();
  std::unique_ptr<QuoteStore> store_;
};

} // namespace

using belvane::test::QuoteStoreContract;

INSTANTIATE_TEST_SUITE_P(Sqlite, QuoteStoreContract, ::testing::Values(SqliteBackend()),
                         test::QuoteBackendName);

TEST(QuoteStore, UnopenableDatabaseNamesTheFile) {
  std::string why;
  EXPECT_NE(test::ErrorNumber([] { QuoteStore("/nonexistent-dir/x/quotes.db"); }, &why), 0);
  EXPECT_THAT(why, HasSubstr("/nonexistent-dir/x/quotes.db"));
}

TEST_F(SqliteQuoteStore, ItemIdsAlwaysFitTheRecordSet) {
  auto rs = store_->LoadItems("Q100", ItemKind::All);
  AddLabour(*rs, "100", 1.5);
  store_->SaveItems("Q100", *rs);
  // Another program stored an item beyond the 32-bit ids: the quote still
  // opens, with an id that fits and finds the record again.
  RawSql(path_, "INSERT INTO quote_items (ITEMID, DELITEM, tag, qtnno, itemno, script, Category, "
                "rrhour) VALUES (5000000000, 0, '1', 'Q100', '900', 'Big', 'R&R', 1)");
  auto loaded = store_->LoadItems("Q100", ItemKind::All);
  ASSERT_EQ(loaded->RecordCount(), 2);
  loaded->Find("itemno = '900'", 0, adSearchForward, adBookmarkFirst);
  ASSERT_FALSE(loaded->Eof());
  const Value id = loaded->Collect("ITEMID");
  EXPECT_EQ(id.Type(), ValueType::Long);
  loaded->Collect("rrhour", Value(3.0));
  EXPECT_EQ(store_->SaveItems("Q100", *loaded).updated, 1);

  // New items never get an id past the 32-bit range, even after the
  // database's own counter has gone there.
  RawSql(path_, "INSERT INTO quote_items (ITEMID, DELITEM, tag, qtnno, Category) VALUES "
                "(2147483647, 0, '1', 'Other', 'R&R')");
  AddLabour(*loaded, "300", 1.0);
  try {
    store_->SaveItems("Q100", *loaded);
    FAIL() << "an id past the 32-bit range was handed out";
  } catch (const Error& e) {
    EXPECT_NE(e.Description().find("run out of item numbers"), std::string::npos);
  }
}

TEST(QuoteStore, AFileOfTheFirstReleaseOpensAndAFileOfALaterOneIsRefused) {
  test::TempDir dir("quote-schema");
  const std::string old = dir.File("old.db");
  RawSql(old, "CREATE TABLE quotes (qtnno TEXT PRIMARY KEY, subquote TEXT, customer TEXT, "
              "vehicle TEXT, make TEXT, model_id TEXT, body_id TEXT, sched_type TEXT, sched_id "
              "TEXT, mta_id TEXT, third_id TEXT, rr_rate REAL, ra_rate REAL, pt_rate REAL, "
              "default_sched INTEGER, insurer_changed INTEGER, new_markup REAL, used_markup REAL, "
              "recore_markup REAL, aftermarket_markup REAL, old_new_markup REAL, old_used_markup "
              "REAL, old_recore_markup REAL, old_aftermarket_markup REAL);"
              "CREATE TABLE quote_items (ITEMID INTEGER PRIMARY KEY AUTOINCREMENT, DELITEM INTEGER "
              "NOT NULL DEFAULT 0, tag TEXT, qtnno TEXT NOT NULL, subquote TEXT, itemno TEXT, "
              "script TEXT, Category TEXT, rrhour REAL, rahour REAL, pthour REAL, report_on "
              "INTEGER, blend INTEGER, allow_tick TEXT, Rev TEXT, rr_rate2 REAL, partno TEXT, side "
              "TEXT, mark TEXT, qty REAL, unitcost REAL);"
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
  RawSql(old, "UPDATE belvane_schema SET version = 3");
  try {
    QuoteStore store(old);
    FAIL() << "a later release's database was opened";
  } catch (const Error& e) {
    EXPECT_THAT(e.Description(), HasSubstr("made by a later release"));
  }
}

TEST_F(SqliteQuoteStore, TwoProgramsSavingToOneFileWaitForEachOther) {
  // One program holds the file's write lock for a moment; the other's save
  // waits for it instead of failing.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::atomic<bool> released{false};
  std::thread let_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    released = true;
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  auto rs = store_->LoadItems("Q100", ItemKind::All); // readers never wait
  AddLabour(*rs, "100", 1);
  EXPECT_EQ(store_->SaveItems("Q100", *rs).inserted, 1);
  EXPECT_TRUE(released);
  let_go.join();
  sqlite3_close(other);
}
