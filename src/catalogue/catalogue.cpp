#include "catalogue/catalogue.hpp"

#include "db/location.hpp"

#include "catalogue/postgres_catalogue.hpp"
#include "catalogue/sqlite_catalogue.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

namespace belvane::data {

namespace {

// Hands every record of a record set to `row`, the values of the fields
// `names` in that order, until `row` asks to stop. The fields are found by
// name, so a host's record set may give them in any order and carry more; a
// missing one is named in the error. No record set, or a closed one, gives
// no rows; the record set is closed once read.
void EachRecord(RecordsetPtr& rs, std::span<const char* const> names, const char* what,
                const CatalogueDataObject::RowSink& row) {
  if (!rs || rs->State() != adStateOpen) return;
  std::vector<size_t> index;
  index.reserve(names.size());
  for (const char* name : names) {
    const auto i = rs->Fields().IndexOf(name);
    if (!i)
      throw Error(err::kItemNotFound,
                  std::string("The catalogue's ") + what + " have no field \"" + name +
                      "\"; the catalogue cannot be read. Ask the catalogue's maintainer to "
                      "check it.",
                  "CatalogueDataObject");
    index.push_back(*i);
  }
  std::vector<Value> values(index.size());
  for (; !rs->Eof(); rs->MoveNext()) {
    for (size_t i = 0; i < index.size(); ++i)
      values[i] = rs->Fields(index[i]).Value();
    if (!row(values)) break;
  }
  if (rs->State() == adStateOpen) rs->Close();
}

} // namespace

void CatalogueDataObject::CheckLabourSchedule(long schedule, const char* source) {
  if (schedule < kScheduleNrma || schedule > kScheduleCp)
    throw Error(err::kInvalidCall,
                "Invalid procedure call or argument: labour schedule " + std::to_string(schedule) +
                    " (0 to 3)",
                source);
}

void CatalogueDataObject::ReadLabourItemsById(
    long schedule, const std::string& firstId, const std::string& secondId, const char* source,
    const std::function<long(const std::string& id)>& read) {
  CheckLabourSchedule(schedule, source);
  const std::string second = text::Trim(secondId);
  if (read(text::Trim(firstId)) == 0 && !second.empty()) read(second);
}

void CatalogueDataObject::ForEachLabourItem(long schedule, const std::string& firstId,
                                            const std::string& secondId, const std::string& bodyId,
                                            const RowSink& row) {
  RecordsetPtr rs;
  GetLabourItems(rs, schedule, firstId, secondId, bodyId);
  EachRecord(rs, kLabourItemFields, "labour items", row);
}

void CatalogueDataObject::ForEachVehiclePart(const std::string& make, const std::string& catNo,
                                             const std::string& bodyId, int16_t state,
                                             const RowSink& row) {
  RecordsetPtr rs;
  GetVehicleParts(rs, make, catNo, bodyId, state);
  EachRecord(rs, kVehiclePartFields, "vehicle parts", row);
}

namespace {

// A sink of values made from a sink of views: each row's values viewed.
CatalogueDataObject::RowSink ViewedBy(const CatalogueDataObject::RowViewSink& sink) {
  return [&sink, views = std::vector<FieldView>()](const std::vector<Value>& row) mutable {
    views.clear();
    for (const Value& v : row)
      views.emplace_back(v);
    return sink(views);
  };
}

} // namespace

void CatalogueDataObject::ForEachLabourItemView(long schedule, const std::string& firstId,
                                                const std::string& secondId,
                                                const std::string& bodyId, const RowViewSink& row) {
  ForEachLabourItem(schedule, firstId, secondId, bodyId, ViewedBy(row));
}

void CatalogueDataObject::ForEachVehiclePartView(const std::string& make, const std::string& catNo,
                                                 const std::string& bodyId, int16_t state,
                                                 const RowViewSink& row) {
  ForEachVehiclePart(make, catNo, bodyId, state, ViewedBy(row));
}

std::string CatalogueDataObject::ContentStamp() { return {}; }

FieldView::FieldView(const Value& v) : type_(v.Type()) {
  switch (type_) {
  case ValueType::Null:
    break;
  case ValueType::Boolean:
    bool_ = v.ToBool();
    break;
  case ValueType::Integer:
    integer_ = v.ToInt16();
    break;
  case ValueType::Long:
    long_ = v.ToInt32();
    break;
  case ValueType::Double:
    double_ = v.ToDouble();
    break;
  case ValueType::Text:
    text_ = *v.TextIf();
    break;
  }
}

Value FieldView::ToValue() const {
  switch (type_) {
  case ValueType::Null:
    break;
  case ValueType::Boolean:
    return Value(bool_);
  case ValueType::Integer:
    return Value(integer_);
  case ValueType::Long:
    return Value(long_);
  case ValueType::Double:
    return Value(double_);
  case ValueType::Text:
    return Value(text_);
  }
  return Value();
}

double FieldView::ToDouble() const {
  switch (type_) {
  case ValueType::Integer:
    return integer_;
  case ValueType::Long:
    return long_;
  case ValueType::Double:
    return double_;
  default:
    return ToValue().ToDouble();
  }
}

std::int32_t FieldView::ToInt32() const {
  if (type_ == ValueType::Long) return long_;
  if (type_ == ValueType::Integer) return integer_;
  return ToValue().ToInt32();
}

namespace {

std::mutex gLocationMutex;
std::optional<std::string> gLocation; // set by the host; guarded by gLocationMutex
// Bumped on every SetCatalogueLocation so that each thread notices that its
// instance was made over an older location.
std::atomic<unsigned> gLocationGeneration{0};

struct ThreadCatalogue {
  std::shared_ptr<CatalogueDataObject> object;
  bool handedOver = false; // the host's own object: kept whatever the location
  unsigned generation = 0;
};

ThreadCatalogue& ThisThread() {
  thread_local ThreadCatalogue state;
  return state;
}

const char* NonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The service over a location: a PostgreSQL URI ("postgresql://...",
// "postgres://...") or a connection string after "postgresql:" or
// "postgres:" names a PostgreSQL catalogue; anything else is an SQLite file.
std::shared_ptr<CatalogueDataObject> OpenCatalogue(const std::string& location) {
  const Location at = ParseLocation(location);
  if (at.postgres) return std::make_shared<PostgresCatalogue>(at.target);
  return std::make_shared<SqliteCatalogue>(at.target);
}

} // namespace

std::string CatalogueLocation() {
  {
    std::lock_guard lock(gLocationMutex);
    if (gLocation) return *gLocation;
  }
  if (const char* env = NonEmptyEnv("BELVANE_CATALOGUE")) return env;
  if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME"))
    return std::string(xdg) + "/belvane/catalogue.db";
  if (const char* home = NonEmptyEnv("HOME"))
    return std::string(home) + "/.local/share/belvane/catalogue.db";
  return "catalogue.db";
}

void SetCatalogueLocation(const std::string& path) {
  {
    std::lock_guard lock(gLocationMutex);
    if (path.empty())
      gLocation.reset();
    else
      gLocation = path;
  }
  ++gLocationGeneration;
}

void SetCatalogueDataObject(std::shared_ptr<CatalogueDataObject> object) {
  ThreadCatalogue& t = ThisThread();
  t.handedOver = object != nullptr;
  t.object = std::move(object);
  t.generation = gLocationGeneration.load();
}

std::shared_ptr<CatalogueDataObject> Catalogue() {
  ThreadCatalogue& t = ThisThread();
  if (t.handedOver) return t.object;
  const unsigned generation = gLocationGeneration.load();
  if (!t.object || t.generation != generation) {
    t.object.reset();
    // Construction opens the database; when it throws, nothing is kept and
    // the next call tries again.
    t.object = OpenCatalogue(CatalogueLocation());
    t.generation = generation;
  }
  return t.object;
}

} // namespace belvane::data
