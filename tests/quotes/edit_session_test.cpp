// The edit session on an SQLite file that another program locks, and whose
// lease another workstation takes: the caller is never held up by a
// renewal, is told of a lost lease on the renewal thread, a save over a
// taken lease is refused unless chosen, and a failed save keeps the lines.
#include "data/temp_dir.hpp"
#include "error_number.hpp"
#include "quote_store_contract.hpp"
#include "quotes/edit_session.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace belvane;
using namespace belvane::data;
using ::testing::HasSubstr;

namespace {

// The lease's states as the session tells them, and the threads it tells
// them on.
struct Told {
  explicit Told(QuoteEditSession& session) {
    session.OnLeaseChange([this](const LeaseStatus& s) {
      const std::lock_guard lock(mutex);
      states.push_back(s.state);
      onCaller = onCaller || std::this_thread::get_id() == caller;
      changed.notify_all();
    });
  }
  // Waits (with no time limit: the test's own catches a hang) until `state`
  // is told.
  void Await(LeaseState state) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return std::count(states.begin(), states.end(), state) > 0; });
    states.clear();
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<LeaseState> states;
  std::thread::id caller = std::this_thread::get_id();
  bool onCaller = false;
};

} // namespace

TEST(QuoteEditSession, RenewsOffTheCallersThreadTellsALostLeaseAndRefusesToSaveOverIt) {
  test::TempDir dir("edit-session");
  const std::string path = dir.File("quotes.db");
  QuoteStore store(path, {.busyTimeout = std::chrono::seconds(2), .who = {"anne", "pc-anne"}});
  QuoteStore bills(path, {.who = {"bill", "pc-bill"}});
  QuoteHeader quote;
  quote.qtnno = "Q1";
  store.SaveQuote(quote);
  QuoteEditSession session(store, "Q1");
  Told told(session);
  ASSERT_TRUE(session.Open().taken);
  RecordsetPtr items = session.Load(ItemKind::Labour);
  test::AddLine(*items, "Q1", "100", 1.5);
  items->Update();

  // Another program holds the file: the renewal waits for it on its own
  // thread while the caller goes on, then says it could not renew. A save
  // meanwhile fails and keeps the line, to be tried again.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  session.RenewSoon();
  EXPECT_EQ(session.Status().attempts, 0); // not tried here, nor waited for
  told.Await(LeaseState::Unconfirmed);
  EXPECT_THAT(session.Status().Describe(), HasSubstr("could not be renewed"));
  EXPECT_EQ(test::ErrorNumber([&] { session.Save(*items); }), err::kDataService);
  EXPECT_EQ(items->Status(), RecordStatus::New);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  session.RenewSoon();
  told.Await(LeaseState::Held);

  // The lease lapses (this computer slept) and Bill's program takes it.
  bills.ReleaseLease(session.Status().lease);
  ASSERT_TRUE(bills.TakeLease("Q1").taken);
  session.RenewSoon();
  told.Await(LeaseState::Lost);
  EXPECT_THAT(session.Status().Describe(), HasSubstr("being edited by bill on pc-bill since"));
  try {
    session.Save(*items);
    ADD_FAILURE() << "stored over Bill's lease";
  } catch (const LeaseTaken& taken) {
    EXPECT_EQ(taken.Holder().lease.holder.user, "bill");
    EXPECT_THAT(taken.Description(), HasSubstr("not stored"));
  }
  EXPECT_EQ(items->Status(), RecordStatus::New);
  EXPECT_EQ(store.LoadItems("Q1", ItemKind::Labour)->RecordCount(), 0);
  // The estimator chooses to store anyway.
  EXPECT_EQ(session.Save(*items, {.evenIfLeaseTaken = true}).inserted, 1);

  // Once Bill lets go the lease is taken again; closing lets it go.
  bills.ReleaseLease(*bills.CurrentLease("Q1"));
  session.RenewSoon();
  told.Await(LeaseState::Held);
  EXPECT_EQ(store.CurrentLease("Q1")->holder.user, "anne");
  EXPECT_FALSE(told.onCaller);
  session.Close();
  EXPECT_FALSE(store.CurrentLease("Q1"));
  { // and so does a session's end
    QuoteEditSession again(bills, "Q1");
    EXPECT_TRUE(again.Open().taken);
  }
  EXPECT_FALSE(store.CurrentLease("Q1"));
}
