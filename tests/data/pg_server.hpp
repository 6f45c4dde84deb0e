#pragma once
// The PostgreSQL cluster of the ctest fixture (tests/data/pg_cluster.sh),
// reached through BELVANE_TEST_PG, and schemas of its own for each test.

#include "db/pg_db.hpp"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace belvane::test {

// The test cluster's database as a URI.
inline std::string ServerUri() {
  const char* uri = std::getenv("BELVANE_TEST_PG");
  if (!uri || !*uri)
    throw std::runtime_error("BELVANE_TEST_PG is not set: run these tests through ctest, whose "
                             "fixture starts the PostgreSQL cluster");
  return uri;
}

// A new schema, `tag` and a number, made the search path of the URI
// returned, so that tests (and test processes run side by side) never meet.
inline std::string NewSchemaUri(const std::string& tag) {
  static int counter = 0;
  const std::string schema = tag + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  data::postgres::Connection(ServerUri()).Exec("CREATE SCHEMA " + schema);
  return ServerUri() + "&options=-csearch_path%3D" + schema;
}

} // namespace belvane::test
