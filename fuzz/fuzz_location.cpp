// Location texts, as a host, BELVANE_CATALOGUE or --db gives them: any text
// names a PostgreSQL database exactly when it begins with "postgresql:" or
// "postgres:" (its URI or connection string then parses in libpq or is
// refused with a message, never crashes), else a file; and the file a
// catalogue tool would replace for it is a regular file, nothing, or an
// error naming the location. Nothing is connected to and nothing written.
#include "db/location.hpp"
#include "text/error.hpp"
#include "tools/output_file.hpp"

#include <libpq-fe.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace belvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const data::Location at = data::ParseLocation(text);
  const bool prefixed = text.starts_with("postgresql:") || text.starts_with("postgres:");
  if (at.postgres != prefixed) std::abort();
  if (!at.postgres) {
    if (at.target != text) std::abort();
    if (text.find('\0') != std::string::npos) return 0; // no path holds a zero byte
    try {
      const std::string file = data::tools::CatalogueFileTarget(text);
      struct stat st {};
      if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) std::abort();
    } catch (const Error& e) {
      if (e.Description().rfind("Catalogue " + text + ": ", 0) != 0) std::abort();
    }
    return 0;
  }
  // A URI goes to libpq whole, a connection string without the prefix.
  const std::string rest = text.substr(text.starts_with("postgresql:") ? 11 : 9);
  if (at.target != (rest.starts_with("//") ? text : rest)) std::abort();
  if (at.target.find('\0') != std::string::npos) return 0;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(at.target.c_str(), &error);
  if (!options && !error) return 0; // out of memory
  if (options) PQconninfoFree(options);
  if (error) PQfreemem(error);
  return 0;
}
