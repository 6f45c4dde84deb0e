#pragma once
// The catalogue data service: every catalogue record set the editors read
// (vehicle models, the catalogue's state, the labour schedules, the vehicle
// parts and the general parts items) comes from a CatalogueDataObject.
// Values come back as they are stored; enciphered values are deciphered by
// the editors, never here.
//
// Each thread has one instance, created on first use from the configured
// catalogue location and kept; a host may hand over its own object instead.

#include "data/recordset.hpp"
#include "db/db_error.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What this header declares is the shared library's public surface: exported,
// where everything else is hidden.
#pragma GCC visibility push(default)

namespace belvane::data {

// Schedule numbers of the labour schedules.
enum LabourSchedule : long {
  kScheduleNrma = 0,
  kScheduleMta = 1,
  kScheduleThird = 2,
  kScheduleCp = 3
};

// The fields, in the order ForEachLabourItem and ForEachVehiclePart hand
// their values over.
inline constexpr const char* kLabourItemFields[] = {"allow_tick", "ItemNo", "Script", "rrhour",
                                                    "pthour"};
inline constexpr const char* kVehiclePartFields[] = {"ItemNo", "PARTNAME", "Script", "SIDE",
                                                     "QTY",    "unitcost", "partno", "Group"};

// An open record set to read: a catalogue service may give none, or a
// closed one, for "nothing to read".
inline bool IsReadable(const RecordsetPtr& rs) { return rs && rs->State() == adStateOpen; }

// One value of a row handed over in place (ForEachLabourItemView,
// ForEachVehiclePartView): the value as a Value would hold it, its text a
// view of the reader's bytes, valid only while the sink that was given it
// runs. A loader reads each text without a copy; ToValue gives a Value's
// conversions where one is needed.
class FieldView {
public:
  FieldView() = default; // Null
  explicit FieldView(const Value& v);
  explicit FieldView(std::int32_t n) : type_(ValueType::Long), long_(n) {}
  explicit FieldView(double d) : type_(ValueType::Double), double_(d) {}
  explicit FieldView(std::string_view text) : type_(ValueType::Text), text_(text) {}

  ValueType Type() const { return type_; }
  bool IsNull() const { return type_ == ValueType::Null; }
  bool IsNumber() const {
    return type_ == ValueType::Integer || type_ == ValueType::Long || type_ == ValueType::Double;
  }
  // The text when the value is one (no copy), else null.
  const std::string_view* TextIf() const { return type_ == ValueType::Text ? &text_ : nullptr; }
  // The value itself, a text copied.
  Value ToValue() const;
  // As Value's: a number without a copy, a text through ToValue.
  double ToDouble() const;
  std::int32_t ToInt32() const;
  std::string ToText() const { return ToValue().ToText(); }

private:
  ValueType type_ = ValueType::Null;
  union {
    bool bool_;
    std::int16_t integer_;
    std::int32_t long_;
    double double_ = 0;
  };
  std::string_view text_;
};

class CatalogueDataObject {
public:
  virtual ~CatalogueDataObject() = default;

  // Runs one read-only SQL statement and returns an open record set on its
  // rows, positioned on the first. The two numbers are accepted for the
  // callers' sake (they pass 0, 0) and do not change the result: the record
  // set is always a snapshot that reads forwards and backwards. A text that
  // is not exactly one read-only statement is refused (kBadCommand).
  virtual RecordsetPtr OpenRecordset(const std::string& sql, long cursorType = 0,
                                     long lockType = 0) = 0;

  // Sets `rs` to an open record set of the labour items of schedule
  // `schedule` (0 to 3) for the vehicle, with the fields allow_tick, ItemNo,
  // Script, rrhour and pthour, in catalogue order. The items filed under
  // `firstId` for the body are taken; when there are none (or `firstId` is
  // empty), those filed under `secondId`. No items give an open, empty
  // record set. A schedule outside 0 to 3 raises error 5.
  virtual void GetLabourItems(RecordsetPtr& rs, long schedule, const std::string& firstId,
                              const std::string& secondId, const std::string& bodyId) = 0;

  // Sets `rs` to an open record set of the vehicle's parts, with the fields
  // ItemNo, PARTNAME, Script, SIDE, QTY, unitcost, partno and Group, in
  // catalogue order: the parts of catalogue number `catNo` and make `make`
  // (without regard to case) that fit every body or the body `bodyId`, and
  // are sold in every state or in state `state`. An empty catalogue number
  // gives an open, empty record set.
  virtual void GetVehicleParts(RecordsetPtr& rs, const std::string& make, const std::string& catNo,
                               const std::string& bodyId, int16_t state) = 0;

  // True when the make (without regard to case or surrounding blanks) has a
  // clickable vehicle diagram.
  virtual bool HasVehicleDiagram(const std::string& make) = 0;

  // The rows GetLabourItems and GetVehicleParts give, with the same
  // arguments and errors, handed to `row` one at a time as they are read
  // (the values in the order of the fields named there) instead of being
  // held in a record set: for a loader that reads each row once. `row`
  // returns false to stop early. The values are those a record set would
  // hold before converting them to a field type. These defaults read the
  // record sets; a service that can stream its rows does so.
  // A host's record set is read by field name (any order, extra fields
  // ignored; a missing one is an error naming it); no record set, or a
  // closed one, gives no rows.
  using RowSink = std::function<bool(const std::vector<Value>& row)>;
  virtual void ForEachLabourItem(long schedule, const std::string& firstId,
                                 const std::string& secondId, const std::string& bodyId,
                                 const RowSink& row);
  virtual void ForEachVehiclePart(const std::string& make, const std::string& catNo,
                                  const std::string& bodyId, int16_t state, const RowSink& row);
  // The same rows with their values in place (FieldView): no value is
  // made, no text copied, for a loader that takes each text into a row of
  // its own. The defaults hand over the values ForEachLabourItem and
  // ForEachVehiclePart give; a service that reads its rows packed hands
  // over views of them.
  using RowViewSink = std::function<bool(std::span<const FieldView> row)>;
  virtual void ForEachLabourItemView(long schedule, const std::string& firstId,
                                     const std::string& secondId, const std::string& bodyId,
                                     const RowViewSink& row);
  virtual void ForEachVehiclePartView(const std::string& make, const std::string& catNo,
                                      const std::string& bodyId, int16_t state,
                                      const RowViewSink& row);

  // A text that changes whenever what this service's reads give may have
  // changed (another connection's commit, a file replaced or touched, a
  // catalogue loaded again): two equal stamps from one thread's service
  // promise the same rows, so a form may keep what it read. Empty when the
  // service cannot tell, as a host's own service, by default, says: then
  // nothing read is kept.
  virtual std::string ContentStamp();

protected:
  // For a service's labour items: refuses a schedule outside 0 to 3 (an
  // error from `source`), then reads the items of the vehicle's first id
  // or, when it has none and a second id is given, those of the second.
  // `read` reads the items of one id (trimmed) and says how many it found.
  static void ReadLabourItemsById(long schedule, const std::string& firstId,
                                  const std::string& secondId, const char* source,
                                  const std::function<long(const std::string& id)>& read);
  // The schedule check alone, for a service that checks before it connects.
  static void CheckLabourSchedule(long schedule, const char* source);
};

// The calling thread's catalogue data service: the object handed over with
// SetCatalogueDataObject, else one created on first use over the catalogue
// at CatalogueLocation() and kept for later calls: a PostgreSQL catalogue
// for a location beginning "postgresql:" or "postgres:" (a URI, or a
// connection string after the prefix), else an SQLite catalogue file. When
// it cannot be created (for example the file is missing) the error is
// raised and the next call tries again.
std::shared_ptr<CatalogueDataObject> Catalogue();

// Sets the catalogue database used by every thread from now on; the empty
// text goes back to the default location. Each thread's instance over the
// earlier location is replaced on its next Catalogue() call; an object
// handed over with SetCatalogueDataObject stays.
void SetCatalogueLocation(const std::string& path);

// The catalogue database location in force: the one set with
// SetCatalogueLocation; else the environment variable BELVANE_CATALOGUE;
// else $XDG_DATA_HOME/belvane/catalogue.db (XDG_DATA_HOME defaulting to
// $HOME/.local/share); else "catalogue.db" in the working folder.
std::string CatalogueLocation();

// Hands the calling thread a catalogue data service of the host's own (any
// backend). An empty pointer goes back to the one made from the location.
void SetCatalogueDataObject(std::shared_ptr<CatalogueDataObject> object);

} // namespace belvane::data

#pragma GCC visibility pop
