#include "catalogue/sqlite_catalogue.hpp"

#include "catalogue/read_ahead.hpp"
#include "db/sqlite_db.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

namespace belvane::data {

namespace sqlite {

namespace {

// What the values of one result column turned out to be.
struct ColumnValues {
  bool anyInt32 = false, anyReal = false, anyText = false;
  bool allSmall = true;   // every integer fits 16 bits
  bool allBoolean = true; // every integer is 0 or 1
  long longestText = 0;

  void Add(const Value& v) {
    switch (v.Type()) {
    case ValueType::Null:
      return;
    case ValueType::Integer:
    case ValueType::Long:
    case ValueType::Boolean: {
      const int32_t n = v.ToInt32();
      anyInt32 = true;
      if (n < std::numeric_limits<int16_t>::min() || n > std::numeric_limits<int16_t>::max())
        allSmall = false;
      if (n != 0 && n != 1) allBoolean = false;
      return;
    }
    case ValueType::Double: {
      // Whole numbers beyond 32 bits arrive as Double (see Statement::Column),
      // as do real numbers.
      anyReal = true;
      return;
    }
    case ValueType::Text:
      anyText = true;
      longestText = std::max(longestText, static_cast<long>(v.TextIf()->size()));
      return;
    }
  }

  bool Numeric() const { return !anyText; }

  // The type the values share.
  DataType Inferred() const {
    if (anyText) return anyInt32 || anyReal ? DataType::Variant : DataType::VarWChar;
    if (anyReal) return DataType::Double;
    if (anyInt32) return DataType::Integer;
    return DataType::Variant; // nothing but Nulls: any value would do
  }
};

// The type a declared column type names, or nothing when it names none the
// record set has (BLOB, NUMERIC, DATE, or no type at all).
std::optional<DataType> DeclaredDataType(const std::string& declared) {
  const std::string t = text::UCase(declared);
  auto has = [&t](const char* s) { return t.find(s) != std::string::npos; };
  if (has("BOOL") || t == "BIT") return DataType::Boolean;
  if (has("SMALLINT") || has("TINYINT")) return DataType::SmallInt;
  if (has("INT")) return DataType::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return DataType::VarWChar;
  if (has("REAL") || has("FLOA") || has("DOUB")) return DataType::Double;
  return std::nullopt;
}

DataType FieldType(const std::string& declared, const ColumnValues& values) {
  std::optional<DataType> type = DeclaredDataType(declared);
  if (!type) return values.Inferred();
  // SQLite lets any value into any column: fall back to what the values
  // share when they do not fit the declared type.
  switch (*type) {
  case DataType::Boolean:
    return values.Numeric() && !values.anyReal && values.allBoolean ? *type : values.Inferred();
  case DataType::SmallInt:
    if (values.Numeric() && !values.anyReal && values.allSmall) return *type;
    return values.Inferred();
  case DataType::Integer:
    return values.Numeric() && !values.anyReal ? *type : values.Inferred();
  case DataType::Double:
    return values.Numeric() ? *type : values.Inferred();
  default:
    return *type;
  }
}

} // namespace

RecordsetPtr ReadRecordset(Statement& st) {
  const int columns = st.ColumnCount();
  std::vector<ColumnValues> seen(static_cast<size_t>(columns));
  // The rows' values one after another, in blocks of many rows that the
  // record set takes as they are.
  constexpr size_t kRowsPerBlock = 256;
  std::vector<std::vector<Value>> blocks;
  while (st.Step()) {
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < seen.size())
      blocks.emplace_back().reserve(kRowsPerBlock * seen.size());
    std::vector<Value>& cells = blocks.back();
    for (int c = 0; c < columns; ++c) {
      // Each value made in its place in the block, from the column as it
      // stands.
      std::visit([&cells](const auto& cell) { cells.emplace_back(cell); }, st.Peek(c));
      seen[static_cast<size_t>(c)].Add(cells.back());
    }
  }

  auto rs = std::make_shared<Recordset>();
  std::unordered_set<std::string> names;
  for (int c = 0; c < columns; ++c) {
    const ColumnValues& v = seen[static_cast<size_t>(c)];
    std::string name = st.ColumnName(c);
    if (name.empty()) name = "Expr" + std::to_string(c + 1);
    std::string unique = name;
    for (int n = 2; !names.insert(text::UCase(unique)).second; ++n)
      unique = name + "_" + std::to_string(n);
    const DataType type = FieldType(st.DeclaredType(c), v);
    rs->Fields().Append(unique, type, type == DataType::VarWChar ? v.longestText : 0);
  }
  rs->Open();
  for (auto& cells : blocks)
    rs->AppendLoadedRows(std::move(cells));
  rs->MoveFirst();
  return rs;
}

} // namespace sqlite

namespace {

// The labour items of one schedule id: those for every body and those for
// the given body, in catalogue order.
constexpr const char* kLabourItemsSql =
    "SELECT allow_tick, ItemNo, Script, rrhour, pthour FROM LABOUR_ITEM"
    " WHERE schedule = ?1 AND sched_id = ?2"
    " AND (body_id IS NULL OR body_id = '' OR body_id = ?3)"
    " ORDER BY rowid";

constexpr const char* kVehiclePartsSql =
    "SELECT ItemNo, PARTNAME, Script, SIDE, QTY, unitcost, partno, \"Group\" FROM VEHICLE_PART"
    " WHERE cat_no = ?1 AND make = ?2 COLLATE NOCASE"
    " AND (body_id IS NULL OR body_id = '' OR body_id = ?3)"
    " AND (state IS NULL OR state = 0 OR state = ?4)"
    " ORDER BY rowid";

constexpr const char* kDiagramSql =
    "SELECT 1 FROM DIAGRAM_MAKE WHERE make = ?1 COLLATE NOCASE LIMIT 1";

// Binds a key, or Null (which matches nothing) when the key is empty.
void BindKey(sqlite::Statement& st, int index, const std::string& key) {
  if (key.empty())
    st.Bind(index, Value());
  else
    st.BindText(index, key);
}

} // namespace

// Held for each call on the catalogue. SQLite would otherwise take and give
// back a lock of its own for every value read (a 20,000-item schedule read
// on a second thread spent half its time there). A call from another
// thread waits for the one in progress; a call within a call on the same
// thread (a row handler asking something more) goes ahead, as SQLite
// allows, unless the rows are being read on the worker thread (`lend`),
// which then holds the connection: that call is refused.
class SqliteCatalogue::InUse {
public:
  explicit InUse(SqliteCatalogue& catalogue, bool lend = false) : catalogue_(catalogue) {
    if (catalogue.user_.load() == std::this_thread::get_id()) {
      if (catalogue.lent_)
        throw Error(err::kInvalidCall,
                    "The catalogue is still being read for this window and cannot answer "
                    "another request until it is done",
                    sqlite::kSource);
      nested_ = true;
    } else {
      catalogue.use_.lock();
      catalogue.user_.store(std::this_thread::get_id());
    }
    lent_ = lend;
    catalogue.lent_ = lend;
  }
  ~InUse() {
    if (lent_) catalogue_.lent_ = false;
    if (nested_) return;
    catalogue_.user_.store(std::thread::id());
    catalogue_.use_.unlock();
  }
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;

private:
  SqliteCatalogue& catalogue_;
  bool nested_ = false;
  bool lent_ = false;
};

namespace {
std::atomic<std::uint64_t> gConnections{0};
} // namespace

SqliteCatalogue::SqliteCatalogue(const std::string& path)
    : db_(std::make_unique<sqlite::Database>(path, sqlite::Database::Mode::ReadOnly)),
      serial_(++gConnections) {
  // The catalogue is read front to back, a page seldom read twice in a
  // while: a small page cache serves that as well as a large one, and is
  // all that stays held after an open.
  db_->Exec("PRAGMA cache_size = -512");
}

SqliteCatalogue::~SqliteCatalogue() = default;

const std::string& SqliteCatalogue::Path() const { return db_->Path(); }

RecordsetPtr SqliteCatalogue::OpenRecordset(const std::string& sql, long, long) {
  InUse use(*this);
  return sqlite::ReadRecordset(*PrepareQuery(sql));
}

long long
SqliteCatalogue::StreamRows(const std::string& sql,
                            const std::function<void(const std::vector<std::string>&)>& header,
                            const std::function<bool(const std::vector<Value>&)>& row) {
  InUse use(*this);
  auto st = PrepareQuery(sql);
  const int columns = st->ColumnCount();
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c)
    names.push_back(st->ColumnName(c));
  header(names);
  long long rows = 0;
  std::vector<Value> values(static_cast<size_t>(columns));
  while (st->Step()) {
    for (int c = 0; c < columns; ++c)
      values[static_cast<size_t>(c)] = st->Column(c);
    ++rows;
    if (!row(values)) break;
  }
  return rows;
}

std::unique_ptr<sqlite::Statement> SqliteCatalogue::PrepareQuery(const std::string& sql) {
  auto holder = std::make_unique<sqlite::Statement>(*db_, sql);
  sqlite::Statement& st = *holder;
  if (st.Empty()) db_->Fail(err::kBadCommand, "the SQL text holds no statement");
  {
    // Whatever follows the first statement must be blanks or comments.
    sqlite::Statement rest(*db_, st.Tail());
    if (!rest.Empty())
      db_->Fail(err::kBadCommand,
                "the SQL text holds more than one statement; one read-only statement is "
                "allowed: " +
                    sql);
  }
  if (!st.ReadOnly() || st.ColumnCount() == 0)
    db_->Fail(err::kBadCommand, "only a read-only query may run on the catalogue: " + sql);
  return holder;
}

namespace {

// Steps a bound statement, packing each row's values for `take` straight
// from SQLite's columns (as Statement::Peek reads them: an integer beyond
// 32 bits as a double, a blob as a text). A row's columns are looked at
// first, then its bytes are written in one go. Each column's value is
// taken once and read through it: every sqlite3_column_ call takes and
// gives back the connection's lock and checks for a failed allocation,
// which the reader, the connection's only user, need not pay for three
// times a column. Returns the rows handed over.
long StepRows(sqlite::Statement& st, RowTaker& take) {
  sqlite3_stmt* const raw = st.Handle();
  const int columns = st.ColumnCount();
  struct Column {
    ValueType type;
    std::int32_t number;
    double real;
    std::string_view text;
  };
  std::vector<Column> row(static_cast<size_t>(columns));
  long rows = 0;
  while (st.Step()) {
    size_t bytes = 0;
    for (int c = 0; c < columns; ++c) {
      Column& col = row[static_cast<size_t>(c)];
      sqlite3_value* const value = sqlite3_column_value(raw, c);
      switch (sqlite3_value_type(value)) {
      case SQLITE_NULL:
        col.type = ValueType::Null;
        bytes += 1;
        break;
      case SQLITE_INTEGER: {
        const sqlite3_int64 n = sqlite3_value_int64(value);
        if (n >= INT32_MIN && n <= INT32_MAX) {
          col.type = ValueType::Long;
          col.number = static_cast<std::int32_t>(n);
          bytes += 1 + sizeof(std::int32_t);
        } else {
          col.type = ValueType::Double;
          col.real = static_cast<double>(n);
          bytes += 1 + sizeof(double);
        }
        break;
      }
      case SQLITE_FLOAT:
        col.type = ValueType::Double;
        col.real = sqlite3_value_double(value);
        bytes += 1 + sizeof(double);
        break;
      default: {
        const auto* p = static_cast<const char*>(sqlite3_value_blob(value));
        col.type = ValueType::Text;
        col.text = std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(value)));
        bytes += 1 + sizeof(std::uint32_t) + col.text.size();
      }
      }
    }
    std::string& out = take.BeginRow(static_cast<std::uint32_t>(columns));
    const size_t at = out.size();
    out.resize(at + bytes);
    char* w = out.data() + at;
    auto put = [&w](const void* from, size_t n) {
      std::memcpy(w, from, n);
      w += n;
    };
    for (const Column& col : row) {
      *w++ = static_cast<char>(col.type);
      switch (col.type) {
      case ValueType::Long:
        put(&col.number, sizeof col.number);
        break;
      case ValueType::Double:
        put(&col.real, sizeof col.real);
        break;
      case ValueType::Text: {
        const auto size = static_cast<std::uint32_t>(col.text.size());
        put(&size, sizeof size);
        if (size != 0) put(col.text.data(), size);
        break;
      }
      default:
        break;
      }
    }
    ++rows;
    if (!take.EndRow()) break;
  }
  return rows;
}

} // namespace

// The queries are stepped on a worker thread (ReadAhead) while the caller's
// sink takes the rows already read; the connection is used by the worker
// alone until the reading is over.
void SqliteCatalogue::ForEachLabourItem(long schedule, const std::string& firstId,
                                        const std::string& secondId, const std::string& bodyId,
                                        const RowSink& row) {
  ForEachLabourItemView(schedule, firstId, secondId, bodyId, AsValues(row));
}

void SqliteCatalogue::ForEachVehiclePart(const std::string& make, const std::string& catNo,
                                         const std::string& bodyId, int16_t state,
                                         const RowSink& row) {
  ForEachVehiclePartView(make, catNo, bodyId, state, AsValues(row));
}

void SqliteCatalogue::ForEachLabourItemView(long schedule, const std::string& firstId,
                                            const std::string& secondId, const std::string& bodyId,
                                            const RowViewSink& row) {
  InUse use(*this, true);
  const std::string body = text::Trim(bodyId);
  ReadAhead(
      [&](RowTaker& take) {
        ReadLabourItemsById(schedule, firstId, secondId, sqlite::kSource,
                            [&](const std::string& id) {
                              sqlite::Statement st(*db_, kLabourItemsSql);
                              st.BindInt(1, schedule);
                              BindKey(st, 2, id);
                              st.BindText(3, body);
                              return StepRows(st, take);
                            });
      },
      row);
}

void SqliteCatalogue::ForEachVehiclePartView(const std::string& make, const std::string& catNo,
                                             const std::string& bodyId, int16_t state,
                                             const RowViewSink& row) {
  InUse use(*this, true);
  ReadAhead(
      [&](RowTaker& take) {
        sqlite::Statement st(*db_, kVehiclePartsSql);
        BindKey(st, 1, text::Trim(catNo));
        st.BindText(2, text::Trim(make));
        st.BindText(3, text::Trim(bodyId));
        st.BindInt(4, state);
        StepRows(st, take);
      },
      row);
}

void SqliteCatalogue::GetLabourItems(RecordsetPtr& rs, long schedule, const std::string& firstId,
                                     const std::string& secondId, const std::string& bodyId) {
  InUse use(*this);
  const std::string body = text::Trim(bodyId);
  RecordsetPtr result;
  ReadLabourItemsById(schedule, firstId, secondId, sqlite::kSource, [&](const std::string& id) {
    sqlite::Statement st(*db_, kLabourItemsSql);
    st.BindInt(1, schedule);
    BindKey(st, 2, id);
    st.BindText(3, body);
    result = sqlite::ReadRecordset(st);
    return result->RecordCount();
  });
  rs = std::move(result);
}

void SqliteCatalogue::GetVehicleParts(RecordsetPtr& rs, const std::string& make,
                                      const std::string& catNo, const std::string& bodyId,
                                      int16_t state) {
  InUse use(*this);
  sqlite::Statement st(*db_, kVehiclePartsSql);
  BindKey(st, 1, text::Trim(catNo));
  st.BindText(2, text::Trim(make));
  st.BindText(3, text::Trim(bodyId));
  st.BindInt(4, state);
  rs = sqlite::ReadRecordset(st);
}

std::string SqliteCatalogue::ContentStamp() {
  InUse use(*this);
  // Another connection's commit moves the data version; a file written
  // some other way, or replaced, shows in its identity, size or time.
  struct stat file {};
  if (::stat(db_->Path().c_str(), &file) != 0) return {};
  sqlite::Statement st(*db_, "PRAGMA data_version");
  if (!st.Step()) return {};
  std::string stamp = "sqlite:" + std::to_string(serial_) + ':' + std::to_string(st.ColumnInt64(0));
  for (const auto n :
       {static_cast<long long>(file.st_dev), static_cast<long long>(file.st_ino),
        static_cast<long long>(file.st_size), static_cast<long long>(file.st_mtim.tv_sec),
        static_cast<long long>(file.st_mtim.tv_nsec)})
    stamp += ':' + std::to_string(n);
  return stamp;
}

bool SqliteCatalogue::HasVehicleDiagram(const std::string& make) {
  const std::string trimmed = text::Trim(make);
  if (trimmed.empty()) return false;
  InUse use(*this);
  sqlite::Statement st(*db_, kDiagramSql);
  st.BindText(1, trimmed);
  return st.Step();
}

} // namespace belvane::data
