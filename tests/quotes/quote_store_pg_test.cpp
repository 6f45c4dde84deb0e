// The quote store on a PostgreSQL database: the contract every backend
// meets, each test in a schema of its own on the test cluster.
#include "data/pg_server.hpp"
#include "error_number.hpp"
#include "quote_store_contract.hpp"

#include <gmock/gmock.h>
#include <unistd.h>

#include <thread>

using belvane::test::QuoteStoreContract;

INSTANTIATE_TEST_SUITE_P(Postgres, QuoteStoreContract,
                         ::testing::Values(belvane::test::QuoteBackend{
                             "Postgres", [] { return belvane::test::NewSchemaUri("q"); }}),
                         belvane::test::QuoteBackendName);

// A save that cannot lock its quote's row in time fails in words and rolls
// back, and the store goes on working: once the row is free the same save
// stores, heard by no store of another schema.
TEST(PostgresQuoteStore, ASaveThatCannotLockItsQuoteLeavesTheStoreWorking) {
  using namespace belvane::data;
  const std::string uri = belvane::test::NewSchemaUri("w") + "%20-clock_timeout%3D200";
  QuoteStore store(uri);
  QuoteHeader header;
  header.qtnno = "Q1";
  store.SaveQuote(header);
  postgres::Connection holder(uri);
  holder.Exec("BEGIN");
  holder.Exec("SELECT 1 FROM quotes WHERE qtnno = 'Q1' FOR UPDATE");
  RecordsetPtr items = store.LoadItems("Q1", ItemKind::All);
  belvane::test::AddLine(*items, "Q1", "100", 1.5);
  try {
    store.SaveItems("Q1", *items);
    ADD_FAILURE() << "saved under another session's lock";
  } catch (const belvane::Error& e) {
    EXPECT_THAT(e.Description(), ::testing::StartsWith("Quote Q1 is being saved from another "
                                                       "workstation"));
  }
  holder.Exec("COMMIT");
  // A store of another schema of the database does not hear the save.
  QuoteStore other(belvane::test::NewSchemaUri("x"));
  EXPECT_FALSE(other.ChangedElsewhere());
  EXPECT_EQ(store.SaveItems("Q1", *items).inserted, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(other.ChangedElsewhere());
}

// A shop's set-up (docs/quotes.md): the tables are their owner's, and the
// estimators' role saves quotes and adds to their history but can change or
// remove none of it (nor can the owner, short of lifting the server's
// trigger). Each save names the login the server knows, whatever the
// workstation claims.
TEST(PostgresQuoteStore, TheHistoryIsAppendOnlyAndNamesTheServersLogin) {
  using namespace belvane::data;
  const std::string owner = "owner_" + std::to_string(getpid()), estimator = "estimator" + owner;
  postgres::Connection(belvane::test::ServerUri())
      .Exec("CREATE ROLE " + owner + " LOGIN; CREATE ROLE " + estimator + " LOGIN; CREATE SCHEMA " +
            owner + " AUTHORIZATION " + owner + "; GRANT USAGE ON SCHEMA " + owner + " TO " +
            estimator);
  auto as = [&](const std::string& role) {
    std::string uri = belvane::test::ServerUri();
    return uri.replace(uri.find("user=postgres"), 13, "user=" + role) +
           "&options=-csearch_path%3D" + owner;
  };
  { QuoteStore made(as(owner)); }
  postgres::Connection byOwner(as(owner)), workstation(as(estimator));
  byOwner.Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON quotes, quote_items, quote_leases TO " +
               estimator + "; GRANT SELECT, INSERT ON quote_saves, quote_item_history, " +
               "quote_header_history, belvane_schema TO " + estimator +
               "; GRANT USAGE ON SEQUENCE quote_items_itemid_seq TO " + estimator);

  QuoteStore store(as(estimator), {.who = {"mallory", "pc-9"}});
  QuoteHeader header;
  header.qtnno = "Q1";
  store.SaveQuote(header);
  RecordsetPtr items = store.LoadItems("Q1", ItemKind::All);
  belvane::test::AddLine(*items, "Q1", "100", 1.5);
  EXPECT_EQ(store.SaveItems("Q1", *items).version, 1);
  header.rrRate = 60;
  EXPECT_EQ(store.SaveQuote(header), 2);
  for (const char* sql :
       {"UPDATE quote_saves SET note = 'nothing happened'", "DELETE FROM quote_item_history",
        "UPDATE quote_item_history SET rrhour = 9", "DELETE FROM quote_header_history",
        "TRUNCATE quote_saves", "TRUNCATE quote_item_history"}) {
    EXPECT_THROW(workstation.Exec(sql), belvane::Error) << sql;
    EXPECT_THROW(byOwner.Exec(sql), belvane::Error) << sql;
  }
  // A line's row of no saved version is refused; a version added by hand is
  // stamped with its own login.
  EXPECT_THROW(workstation.Exec("INSERT INTO quote_item_history (version, qtnno, itemid) VALUES "
                                "(7, 'Q1', 1)"),
               belvane::Error);
  workstation.Exec("INSERT INTO quote_saves (qtnno, version, saved_at, db_login) VALUES "
                   "('Q1', 3, 0, 'boss')");
  const auto history = store.History("Q1");
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(std::tie(history[0].login, history[1].login, history[1].by.user),
            std::tuple(estimator, estimator, "mallory"));

  // Tables of an earlier release are brought up by their owner only.
  byOwner.Exec("UPDATE belvane_schema SET version = 2");
  std::string why;
  EXPECT_NE(belvane::test::ErrorNumber([&] { QuoteStore again(as(estimator)); }, &why), 0);
  EXPECT_THAT(why, ::testing::HasSubstr("only the owner of its tables"));
  QuoteStore{as(owner)};
  EXPECT_EQ(QuoteStore(as(estimator)).History("Q1").size(), 3u);
}
