#pragma once
// The catalogue data service over a catalogue in a PostgreSQL database, for
// a catalogue shared by many workstations. The session is read only and
// every call runs in a read-only transaction that is rolled back. The
// tables are those of docs/catalogue.md, created with lower-case names (see
// its "PostgreSQL" section), so that the editors' SQL texts run unchanged.
// Each instance has its own connection; Catalogue() gives every thread its
// own.

#include "catalogue/catalogue.hpp"

#include <memory>
#include <string>

namespace belvane::data {

namespace postgres {
class Connection;
}

class PostgresCatalogue final : public CatalogueDataObject {
public:
  // Connects with a libpq connection string or URI ("host=/run/pg
  // dbname=catalogue", "postgresql://server/catalogue"). A server that
  // cannot be reached or a database that does not exist raises
  // err::kDataService naming the database and the server.
  explicit PostgresCatalogue(const std::string& conninfo);
  ~PostgresCatalogue() override;

  RecordsetPtr OpenRecordset(const std::string& sql, long cursorType = 0,
                             long lockType = 0) override;
  void GetLabourItems(RecordsetPtr& rs, long schedule, const std::string& firstId,
                      const std::string& secondId, const std::string& bodyId) override;
  void GetVehicleParts(RecordsetPtr& rs, const std::string& make, const std::string& catNo,
                       const std::string& bodyId, int16_t state) override;
  bool HasVehicleDiagram(const std::string& make) override;
  // The server's database and the catalogue tables' identities: a load
  // swaps new tables in (and emptying one gives it a new file), so each
  // load of the catalogue gives a new stamp.
  std::string ContentStamp() override;

private:
  // Runs `run` in a read-only transaction that is always rolled back, so
  // that nothing a statement does (not even a setting) outlives the call.
  template <class Fn> auto ReadOnly(Fn&& run);

  std::unique_ptr<postgres::Connection> db_;
  std::string conninfo_;
  // The fixed queries, their tables qualified with the catalogue's schema.
  std::string labourItemsSql_, vehiclePartsSql_, diagramSql_;
};

} // namespace belvane::data
