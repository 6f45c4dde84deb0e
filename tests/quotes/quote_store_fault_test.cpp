// The PostgreSQL quote store over a bad network: a TcpProxy between the store
// and a cluster of these tests' own, which they restart, stall and cut. The
// store's statements get 2 s on the server here (so it gives up on an answer
// after 5 s) and its connections 2 s.
#include "quote_store_contract.hpp"
#include "quotes/tcp_proxy.hpp"

#include "data/postgres/pg_db.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

namespace {

using namespace belvane;
using namespace belvane::data;
using belvane::test::AddLine;
using belvane::test::TcpProxy;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Seconds = std::chrono::duration<double>;

std::string Failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.Description();
  }
  return "(no failure)";
}

bool AllStored(const Recordset& items) {
  for (size_t r = 0; r < items.StoredCount(); ++r)
    if (items.StoredStatus(r) != RecordStatus::Unchanged) return false;
  return true;
}

class QuoteStoreFaults : public ::testing::Test {
protected:
  // A store through the proxy, with quote Q1 of one line saved.
  std::unique_ptr<QuoteStore> Store(QuoteStoreOptions options = {}) {
    auto store = std::make_unique<QuoteStore>(
        cluster_.Through(proxy_, schema_, "%20-cstatement_timeout%3D2000"), options);
    QuoteHeader header;
    header.qtnno = "Q1";
    store->SaveQuote(header);
    items_ = store->LoadItems("Q1", ItemKind::All);
    AddLine(*items_, "Q1", "100", 1);
    store->SaveItems("Q1", *items_);
    return store;
  }
  long StoredLines() {
    return QuoteStore(cluster_.Direct(schema_)).LoadItems("Q1", ItemKind::All)->RecordCount();
  }

  test::FaultCluster cluster_ = test::FaultCluster::FromEnvironment();
  TcpProxy proxy_{cluster_.Socket()};
  std::string schema_ = cluster_.NewSchema("f");
  RecordsetPtr items_;
};

// A server restarted, a connection cut while idle or under a statement that
// wrote nothing: the call works on a new connection. A write whose answer was
// lost is not run again; it fails in words.
TEST_F(QuoteStoreFaults, ARestartOrACutThatLosesNothingIsNotNoticed) {
  auto store = Store();
  cluster_.Restart();
  AddLine(*items_, "Q1", "200", 2);
  EXPECT_EQ(store->SaveItems("Q1", *items_).inserted, 1);
  const Lease lease = store->TakeLease("Q1").lease;
  proxy_.DropAll();
  EXPECT_TRUE(store->RenewLease(lease)); // the cut is seen before the write goes
  proxy_.When("BEGIN", TcpProxy::Act::DropBefore);
  AddLine(*items_, "Q1", "300", 3);
  EXPECT_EQ(store->SaveItems("Q1", *items_).inserted, 1);
  proxy_.When("FROM quote_items", TcpProxy::Act::DropAfter);
  EXPECT_EQ(store->LoadItems("Q1", ItemKind::All)->RecordCount(), 3);
  EXPECT_TRUE(proxy_.Fired());
  proxy_.When("UPDATE quote_leases", TcpProxy::Act::DropAfter);
  EXPECT_THAT(Failure([&] { store->RenewLease(lease); }),
              StartsWith("The quote server does not answer"));
  EXPECT_EQ(StoredLines(), 3);
}

// A network that stops passing anything on, or a server stopped (SIGSTOP)
// under an open connection: the save is told in words within the bound,
// keeps the record set, and goes through once the fault ends.
TEST_F(QuoteStoreFaults, AStalledNetworkOrServerIsToldInWordsInTimeAndTheStoreRecovers) {
  auto store = Store();
  for (bool network : {true, false}) {
    SCOPED_TRACE(network ? "network stalled" : "server stopped");
    AddLine(*items_, "Q1", network ? "200" : "300", 2);
    network ? proxy_.SetMode(TcpProxy::Mode::Stall) : cluster_.Freeze(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(Failure([&] { store->SaveItems("Q1", *items_); }),
                AllOf(StartsWith("The quote server does not answer"),
                      HasSubstr("Your changes are kept in the editor"), HasSubstr("Detail: ")));
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 30);
    EXPECT_FALSE(AllStored(*items_));
    network ? proxy_.SetMode(TcpProxy::Mode::Forward) : cluster_.Freeze(false);
    EXPECT_EQ(store->SaveItems("Q1", *items_).inserted, 1);
  }
  EXPECT_EQ(StoredLines(), 3);
}

// The connection cut as COMMIT goes: the save is stored, or not, as the
// server says; when the server cannot be asked, the error says so and the
// same save again asks first and stores nothing twice.
TEST_F(QuoteStoreFaults, ALostAnswerToCommitIsSettledTrulyAndNothingIsStoredTwice) {
  auto store = Store();
  AddLine(*items_, "Q1", "200", 2);
  proxy_.When("COMMIT", TcpProxy::Act::DropAfter);
  EXPECT_EQ(store->SaveItems("Q1", *items_).inserted, 1);
  EXPECT_TRUE(proxy_.Fired());
  EXPECT_TRUE(AllStored(*items_));

  AddLine(*items_, "Q1", "300", 3);
  proxy_.When("COMMIT", TcpProxy::Act::DropBefore);
  EXPECT_THAT(Failure([&] { store->SaveItems("Q1", *items_); }),
              HasSubstr("the server did not store the save"));
  EXPECT_FALSE(AllStored(*items_));
  EXPECT_EQ(StoredLines(), 2);

  proxy_.When("COMMIT", TcpProxy::Act::DropAfter, TcpProxy::Mode::Refuse);
  EXPECT_THAT(Failure([&] { store->SaveItems("Q1", *items_); }),
              AllOf(HasSubstr("cannot be asked whether the save was stored"),
                    HasSubstr("saving again is safe")));
  EXPECT_FALSE(AllStored(*items_));
  EXPECT_THAT(Failure([&] { store->SaveItems("Q1", *items_); }), HasSubstr("still cannot"));
  proxy_.SetMode(TcpProxy::Mode::Forward);
  const SaveSummary saved = store->SaveItems("Q1", *items_);
  EXPECT_EQ(saved.inserted, 1);
  EXPECT_TRUE(AllStored(*items_));
  EXPECT_EQ(StoredLines(), 3);
  EXPECT_EQ(store->History("Q1").at(0).version, saved.version);

  // A lease whose answer was lost is this store's when it asks again.
  proxy_.When("COMMIT", TcpProxy::Act::DropAfter, TcpProxy::Mode::Forward, "quote_leases");
  EXPECT_THAT(Failure([&] { store->TakeLease("Q1"); }), StartsWith("The quote server"));
  EXPECT_TRUE(proxy_.Fired());
  EXPECT_TRUE(store->TakeLease("Q1").taken);
}

// A workstation gone in the middle of a save (its connection silent for
// ever) holds its quote only as long as the server lets it sit.
TEST_F(QuoteStoreFaults, TheServerFreesTheQuoteOfAWorkstationThatVanishedMidSave) {
  QuoteStoreOptions options;
  options.idleInTransactionTimeout = std::chrono::seconds(1);
  auto store = Store(options);
  AddLine(*items_, "Q1", "200", 2);
  proxy_.When("FOR UPDATE", TcpProxy::Act::StallAfter);
  std::thread vanished([&] { Failure([&] { store->SaveItems("Q1", *items_); }); });
  while (!proxy_.Fired())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  postgres::Connection other(cluster_.Direct(schema_));
  other.Exec("SET lock_timeout = 20000; BEGIN");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure([&] { other.Exec("SELECT 1 FROM quotes WHERE qtnno = 'Q1' FOR UPDATE"); }),
            "(no failure)");
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 10);
  other.Exec("ROLLBACK");
  vanished.join();
  proxy_.DropAll();
  EXPECT_EQ(store->SaveItems("Q1", *items_).inserted, 1);
}

} // namespace
