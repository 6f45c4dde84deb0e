#pragma once
// What a catalogue location text names: a PostgreSQL database when it
// begins "postgresql:" or "postgres:" (a URI such as postgresql://db1/cat,
// or a libpq connection string after the prefix, as in
// "postgresql:host=db1 dbname=catalogue"), else an SQLite file at that path.

#include "text/programs_api.hpp"
#include <string>
#include <string_view>

namespace belvane::data {

struct Location {
  bool postgres = false;
  // For PostgreSQL, what libpq is given: a URI whole, else the connection
  // string after the prefix; for a file, the location text unchanged.
  std::string target;
};

BELVANE_PROGRAMS Location ParseLocation(std::string_view location);

} // namespace belvane::data
