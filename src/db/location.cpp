#include "db/location.hpp"

namespace belvane::data {

Location ParseLocation(std::string_view location) {
  for (const std::string_view prefix : {"postgresql:", "postgres:"}) {
    if (!location.starts_with(prefix)) continue;
    const std::string_view rest = location.substr(prefix.size());
    // A URI goes to libpq whole; otherwise the rest is a connection string.
    return {true, std::string(rest.starts_with("//") ? location : rest)};
  }
  return {false, std::string(location)};
}

} // namespace belvane::data
