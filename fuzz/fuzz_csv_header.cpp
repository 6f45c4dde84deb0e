// The CSV header of an import: any header either names distinct columns of
// the table, each one the column a field names (without regard to case,
// blanks around it dropped), or is refused with an error naming the file
// and the header's line.
// Input: a byte choosing the catalogue table, then the CSV text, whose first
// record is the header.
#include "text/error.hpp"
#include "text/strings.hpp"
#include "tools/catalogue_schema.hpp"
#include "tools/csv_import.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace belvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& tables = data::tools::CatalogueTables();
  const auto& table = tables[data[0] % tables.size()];
  std::vector<std::string> columns;
  for (const auto& c : table.columns)
    columns.push_back(c.name);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<data::tools::CsvRecord> records;
  try {
    records = data::tools::ParseCsv(text, "fuzz.csv");
  } catch (const Error&) {
    return 0; // the reader's faults are fuzz_csv's
  }
  if (records.empty()) return 0;
  const data::tools::CsvRecord& header = records.front();
  try {
    const std::vector<size_t> mapped =
        data::tools::MapCsvHeader(header, columns, table.name, "fuzz.csv");
    if (mapped.size() != header.fields.size()) std::abort();
    for (size_t k = 0; k < mapped.size(); ++k) {
      if (mapped[k] >= columns.size()) std::abort();
      if (!text::EqualsNoCase(columns[mapped[k]], text::Trim(header.fields[k].text))) std::abort();
      if (std::count(mapped.begin(), mapped.end(), mapped[k]) != 1) std::abort();
    }
  } catch (const Error& e) {
    if (e.Number() != 5 ||
        e.Description().rfind("fuzz.csv line " + std::to_string(header.line) + ": ", 0) != 0)
      std::abort();
  }
  return 0;
}
