// The quote store on a PostgreSQL database: the contract every backend
// meets, each test in a schema of its own on the cluster of the ctest
// fixture (tests/data/pg_cluster.sh), reached through BELVANE_TEST_PG.
#include "quote_store_contract.hpp"

#include "data/postgres/pg_db.hpp"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

using namespace belvane;

namespace {

test::QuoteBackend PostgresBackend() {
  return {"Postgres", [] {
            const char* uri = std::getenv("BELVANE_TEST_PG");
            if (!uri || !*uri)
              throw std::runtime_error("BELVANE_TEST_PG is not set: run these tests through "
                                       "ctest, whose fixture starts the PostgreSQL cluster");
            static int counter = 0;
            const std::string schema =
                "q_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
            data::postgres::Connection(uri).Exec("CREATE SCHEMA " + schema);
            return std::string(uri) + "&options=-csearch_path%3D" + schema;
          }};
}

} // namespace

using belvane::test::QuoteStoreContract;

INSTANTIATE_TEST_SUITE_P(Postgres, QuoteStoreContract, ::testing::Values(PostgresBackend()),
                         test::QuoteBackendName);
