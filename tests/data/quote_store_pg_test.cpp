// The quote store on a PostgreSQL database: the contract every backend
// meets, each test in a schema of its own on the test cluster.
#include "pg_server.hpp"
#include "quote_store_contract.hpp"

using belvane::test::QuoteStoreContract;

INSTANTIATE_TEST_SUITE_P(Postgres, QuoteStoreContract,
                         ::testing::Values(belvane::test::QuoteBackend{
                             "Postgres", [] { return belvane::test::NewSchemaUri("q"); }}),
                         belvane::test::QuoteBackendName);
