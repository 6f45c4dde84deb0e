// The quote store on a PostgreSQL database: the contract every backend
// meets, each test in a schema of its own on the test cluster.
#include "data/pg_server.hpp"
#include "quote_store_contract.hpp"

#include <gmock/gmock.h>

using belvane::test::QuoteStoreContract;

INSTANTIATE_TEST_SUITE_P(Postgres, QuoteStoreContract,
                         ::testing::Values(belvane::test::QuoteBackend{
                             "Postgres", [] { return belvane::test::NewSchemaUri("q"); }}),
                         belvane::test::QuoteBackendName);

// A save that cannot lock its quote's row in time fails in words and rolls
// back, and the store goes on working: once the row is free the same save
// stores.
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
  EXPECT_EQ(store.SaveItems("Q1", *items).inserted, 1);
}
