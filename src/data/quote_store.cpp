/*
 * Stores estimating quotes, with one header row per quote plus its item rows, in a SQLite file or
 * on a PostgreSQL server, both reached through QuoteDatabase. Each item carries a rowversion, and
 * every save adds a quote_saves row and a copy of the quote's items to quote_item_history. The
 * constructor picks the backend from the location, then CreateSchema creates or upgrades the
 * tables. LoadItems fills a record set with the 22 item fields in kItemFields order; Save maps a
 * record set back onto the columns by name, compares loaded and stored rowversions inside the
 * quote's transaction to find conflicts, then writes and snapshots. Edit leases are rows holding a
 * random token and an expiry; History compares consecutive snapshots, and RestoreVersion reshapes
 * the current items into an old version's items and hands them to Save.
 */
#include "data/quote_store.hpp"

#include "data/quote_database.hpp"

#include "text/error.hpp"
#include "text/strings.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <pwd.h>
#include <random>
#include <string_view>

namespace belvane::data {

namespace {

// The source named by every Error raised in this file.
constexpr const char* kSource = "Belvane.QuoteStore";

// One item column: `name` is both the record set field name and the SQL column name, and `type` is
// the record set type that StorableValue converts values to before storing them.
struct ItemField {
  const char* name;
  DataType type;
  const char* sqlType; // in the words of quote_database.hpp
};

// The quote item fields, in record set order. ITEMID is the table's key;
// rowversion counts the item's saves (1 when inserted).
constexpr std::array<ItemField, 22> kItemFields{{
    {"ITEMID", DataType::Integer, "{id}"},
    {"DELITEM", DataType::Boolean, "{bool} NOT NULL DEFAULT {false}"},
    {"tag", DataType::VarWChar, "TEXT"},
    {"qtnno", DataType::VarWChar, "TEXT NOT NULL"},
    {"subquote", DataType::VarWChar, "TEXT"},
    {"itemno", DataType::VarWChar, "TEXT"},
    {"script", DataType::VarWChar, "TEXT"},
    {"Category", DataType::VarWChar, "TEXT"},
    {"rrhour", DataType::Double, "{real}"},
    {"rahour", DataType::Double, "{real}"},
    {"pthour", DataType::Double, "{real}"},
    {"report_on", DataType::SmallInt, "{smallint}"},
    {"blend", DataType::SmallInt, "{smallint}"},
    {"allow_tick", DataType::VarWChar, "TEXT"},
    {"Rev", DataType::VarWChar, "TEXT"},
    {"rr_rate2", DataType::Double, "{real}"},
    {"partno", DataType::VarWChar, "TEXT"},
    {"side", DataType::VarWChar, "TEXT"},
    {"mark", DataType::VarWChar, "TEXT"},
    {"qty", DataType::Double, "{real}"},
    {"unitcost", DataType::Double, "{real}"},
    {"rowversion", DataType::Integer, "INTEGER NOT NULL DEFAULT 1"},
}};

// Positions in kItemFields; they must follow the array's order (e.g. rowversion is entry 21, the
// last), or the code that indexes by them reads the wrong column.
constexpr size_t kIdField = 0;
constexpr size_t kDelItemField = 1;
constexpr size_t kQtnnoField = 3;
constexpr size_t kItemNoField = 5, kScriptField = 6, kCategoryField = 7;
constexpr size_t kAllowField = 13;
constexpr size_t kVersionField = 21;
// The fields a save writes: all but the id and the version.
constexpr size_t kFirstData = 1, kEndData = kVersionField;

// Joins all 22 column names in kItemFields order, each with `prefix` before it. A SELECT built
// from it returns values in the same order as the fields made by NewItemRecordset, so AppendLoaded
// can take rows position by position.
std::string ItemColumns(std::string_view prefix = {}) {
  std::string out;
  for (size_t i = 0; i < kItemFields.size(); ++i)
    out += (i ? ", " : "") + std::string(prefix) + kItemFields[i].name;
  return out;
}

// Returns an SQL fragment to append after the WHERE clause. Labour means the three labour
// categories and Parts means PRT; All adds nothing, so items of any other category appear only
// with All.
std::string KindFilter(ItemKind kind) {
  if (kind == ItemKind::Labour) return " AND Category IN ('R&R', 'RA', 'PAINT')";
  if (kind == ItemKind::Parts) return " AND Category = 'PRT'";
  return {};
}

// A labour line's records stay together in R&R, RA, PAINT order.
constexpr const char* kItemOrder =
    " ORDER BY itemno NULLS FIRST, script NULLS FIRST, CASE Category WHEN 'R&R' THEN 0 "
    "WHEN 'RA' THEN 1 WHEN 'PAINT' THEN 2 ELSE 3 END, ITEMID";

// Names a quote item in a message: its item number, description and kind.
std::string DescribeLine(const std::string& itemNo, const std::string& script,
                         const std::string& category) {
  // For example, ("12", "Bumper", "R&R") gives Quote item 12 "Bumper" (R&R), and three empty texts
  // give Quote item (no item number).
  std::string out = "Quote item " + (itemNo.empty() ? std::string("(no item number)") : itemNo);
  if (!script.empty()) out += " \"" + script + "\"";
  if (!category.empty()) out += " (" + category + ")";
  return out;
}

// `fieldOf` maps a kItemFields index to the record set's field index. With `original` set, the
// item is named by its values as loaded, so a conflict names the line as the other save saw it,
// even if it was edited or deleted here.
std::string DescribeItem(const Recordset& items, size_t rec, const std::vector<size_t>& fieldOf,
                         bool original = false) {
  auto text = [&](size_t i) {
    return (original ? items.StoredOriginal(rec, fieldOf[i]) : items.StoredValue(rec, fieldOf[i]))
        .ToText();
  };
  return DescribeLine(text(kItemNoField), text(kScriptField), text(kCategoryField));
}

// The value stored for column `i`: converted to the column's type, so the
// database holds only what the loaders read back. A new record's DELITEM
// left Null is stored as False; the allow mask must be a whole number from
// 0 to 7 or Null.
// A text with a NUL character: one server would keep it cut short where
// another keeps it whole, so no backend stores it.
void RefuseNulText(const std::string& text, const std::string& what, const char* tail = "") {
  // Text without a NUL passes. `tail` is appended to the message so that callers can add what
  // became of the save.
  if (text.find('\0') == std::string::npos) return;
  throw Error(err::kInvalidCall,
              what +
                  " holds a NUL character (code 0), which no quote database keeps: type it "
                  "again without it" +
                  tail,
              kSource);
}

// For the allow mask, the trimmed text must read back as exactly the digits of the integer taken
// from it. So "03" or "3.0" is refused even where ToInt32 reads 3, while " 5 " is accepted.
Value StorableValue(const Value& v, size_t i) {
  if (i == kDelItemField && v.IsNull()) return Value(false);
  Value converted = v.ConvertTo(kItemFields[i].type);
  // The NUL check applies to any value that comes out as text, whatever column it is bound for.
  if (converted.Type() == ValueType::Text) RefuseNulText(converted.ToText(), "the text");
  if (i == kAllowField && !converted.IsNull()) {
    int32_t mask = -1;
    // If the conversion fails, mask stays -1 and the range check below refuses the value.
    try {
      mask = Value(converted).ToInt32();
    } catch (const Error&) {
    }
    if (mask < 0 || mask > 7 || text::Trim(converted.ToText()) != std::to_string(mask))
      throw Error(err::kTypeMismatch,
                  "the allowed operations must be a whole number from 0 to 7, not \"" +
                      converted.ToText() + "\"",
                  kSource);
  }
  return converted;
}

// A Null reads as 0, so missing rates, flags and times become zero rather than raising an error.
double DoubleOf(const Value& v) {
  return v.IsNull() ? 0.0 : v.ConvertStoredTo(DataType::Double).ToDouble();
}

// The stored value is a count of milliseconds since the clock's epoch; a Null gives the epoch
// itself.
Clock::time_point TimeOf(const Value& ms) {
  return Clock::time_point(std::chrono::milliseconds(static_cast<long long>(DoubleOf(ms))));
}

// 24 columns in a fixed order: 11 texts, 3 rates, 2 flags and 8 markups. ReadHeader reads by
// position and SaveQuote binds parameters by position, both in this order.
constexpr const char* kQuoteColumns =
    "qtnno, subquote, customer, vehicle, make, model_id, body_id, sched_type, sched_id, mta_id, "
    "third_id, rr_rate, ra_rate, pt_rate, default_sched, insurer_changed, new_markup, "
    "used_markup, recore_markup, aftermarket_markup, old_new_markup, old_used_markup, "
    "old_recore_markup, old_aftermarket_markup";

// `i` walks the row in kQuoteColumns order. A flag is true for any nonzero value, and a Null rate
// reads as 0.
QuoteHeader ReadHeader(const Row& row) {
  QuoteHeader h;
  size_t i = 0;
  for (std::string* s : {&h.qtnno, &h.subquote, &h.customer, &h.vehicle, &h.make, &h.modelId,
                         &h.bodyId, &h.schedType, &h.schedId, &h.mtaId, &h.thirdId})
    *s = row[i++].ToText();
  h.rrRate = DoubleOf(row[i++]);
  h.raRate = DoubleOf(row[i++]);
  h.ptRate = DoubleOf(row[i++]);
  h.defaultSched = DoubleOf(row[i++]) != 0;
  h.insurerChanged = DoubleOf(row[i++]) != 0;
  for (double* d : {&h.newMarkup, &h.usedMarkup, &h.recoreMarkup, &h.afterMarketMarkup,
                    &h.oldNewMarkup, &h.oldUsedMarkup, &h.oldRecoreMarkup, &h.oldAfterMarketMarkup})
    *d = DoubleOf(row[i++]);
  return h;
}

// Gives hours and minutes only when `t` falls on today's local date, compared by year and day of
// the year. Otherwise it gives day, abbreviated month, year and time.
std::string TimeOfDay(Clock::time_point t) {
  const std::time_t tt = Clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%H:%M", &local);
  std::tm now{};
  const std::time_t nowT = std::time(nullptr);
  localtime_r(&nowT, &now);
  if (now.tm_yday != local.tm_yday || now.tm_year != local.tm_year) {
    char day[48];
    std::strftime(day, sizeof day, "%d %b %Y %H:%M", &local);
    return day;
  }
  return buf;
}

// Four 32-bit draws, each printed as eight hex digits, make a 32-character token. A lease is
// matched by this token rather than by user and host, so two sessions of one user on one host are
// told apart.
std::string NewToken() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", random());
    token += buf;
  }
  return token;
}

// Runs `body` in a write transaction, rolled back when it throws.
template <class Fn> auto InTransaction(QuoteDatabase& db, const std::string& qtnno, Fn&& body) {
  // Begun inside the try: a failure in the transaction's first statements
  // (a lock not had in time, a server gone) rolls back too, so the next
  // call starts afresh rather than in a transaction the server has aborted.
  try {
    // The body runs only after Begin succeeds. Commit happens only after the body returns, and a
    // throw from Commit also lands in the catch below and rolls back.
    db.Begin(qtnno);
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      db.Commit();
    } else {
      auto result = body();
      db.Commit();
      return result;
    }
  } catch (...) {
    // The original exception is rethrown after the rollback, so callers see why the work failed.
    db.Rollback();
    throw;
  }
}

} // namespace

// --- Who, leases and conflicts -------------------------------------------------

Estimator Estimator::ThisProgram() {
  // Takes the user from USER, then from the password entry of the effective uid, and otherwise
  // falls back to "user <uid>".
  Estimator e;
  if (const char* user = std::getenv("USER"); user && *user) {
    e.user = user;
  } else if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) {
    e.user = pw->pw_name;
  } else {
    e.user = "user " + std::to_string(geteuid());
  }
  char host[256] = {};
  // The buffer is zeroed and one byte is held back, so the name stays NUL-terminated even if it is
  // cut short. On failure the host stays empty and Describe gives only the user.
  if (gethostname(host, sizeof host - 1) == 0) e.host = host;
  return e;
}

std::string Estimator::Describe() const {
  if (host.empty()) return user;
  return user + " on " + host;
}

// `since` is shown by TimeOfDay: just the time for a lease taken today, with the date otherwise.
std::string LeaseResult::Describe() const {
  if (taken) return "Quote " + lease.qtnno + " is yours to edit.";
  return "Quote " + lease.qtnno + " is being edited by " + lease.holder.Describe() + " since " +
         TimeOfDay(lease.since) + ".";
}

// For example: Quote item 12 "Bumper" (R&R): changed by another save since you opened the quote
// (you changed it).
std::string ItemConflict::Describe() const {
  return line + (removedByOther ? ": removed" : ": changed") +
         " by another save since you opened the quote" +
         (removedHere    ? " (you deleted it)"
          : repricedHere ? " (only repriced with today's markups as the editor opened; you did "
                           "not change it)"
                         : " (you changed it)");
}

namespace {

// One line per conflict, each indented by two spaces below the heading sentence.
std::string ConflictText(const std::string& qtnno, const std::vector<ItemConflict>& conflicts) {
  std::string text = "Quote " + qtnno +
                     " was saved by someone else while you edited it, so your changes were not "
                     "stored. These lines differ:";
  for (const ItemConflict& c : conflicts)
    text += "\n  " + c.Describe();
  return text;
}

} // namespace

// The base class is initialised first, so the message is built from `conflicts` before they are
// moved into the member.
SaveConflict::SaveConflict(const std::string& qtnno, std::vector<ItemConflict> conflicts)
    : Error(err::kQuoteConflict, ConflictText(qtnno, conflicts), kSource),
      conflicts_(std::move(conflicts)) {}

// --- The store ---------------------------------------------------------------

QuoteStore::QuoteStore(const std::string& location, QuoteStoreOptions options)
    : path_(location), options_(std::move(options)) {
  for (const std::string_view prefix : {"postgresql:", "postgres:"}) {
    if (!location.starts_with(prefix)) continue;
    const std::string rest = location.substr(prefix.size());
    // A URI goes to libpq whole; otherwise the rest is a connection string.
    db_ = OpenPostgresQuotes(rest.starts_with("//") ? location : rest);
    break;
  }
  // Anything that is not a PostgreSQL location is taken as a SQLite location.
  if (!db_) {
    // SQLite's names for a database in memory, or a temporary file: saves
    // there would be gone when the program ends.
    if (location.empty() || location == ":memory:" || location.starts_with("file::memory:") ||
        (location.starts_with("file:") && location.find("mode=memory") != std::string::npos))
      throw Error(err::kInvalidCall,
                  "\"" + location +
                      "\" is no place for a quote database: what is saved there is gone when "
                      "the program ends. Give the path of a quote database file, or a "
                      "postgresql:// location for a shop's server.",
                  kSource);
    db_ = OpenSqliteQuotes(location, static_cast<int>(options_.busyTimeout.count()));
  }
  // Runs on every open, so existing databases are brought up to kSchemaVersion as well.
  CreateSchema();
}

QuoteStore::~QuoteStore() = default;

std::string QuoteStore::Where() const { return db_->Where(); }
bool QuoteStore::IsShared() const { return db_->Shared(); }

// Every statement uses IF NOT EXISTS, so running it against an existing database adds only what is
// missing. Braced words such as {real}, {bigint} and {now} are in quote_database.hpp's terms, as
// kItemFields notes.
void QuoteStore::CreateSchema() {
  std::vector<std::string> schema;
  schema.push_back("CREATE TABLE IF NOT EXISTS belvane_schema (component TEXT PRIMARY KEY, "
                   "version INTEGER NOT NULL)");
  schema.push_back(
      "CREATE TABLE IF NOT EXISTS quotes ("
      "qtnno TEXT PRIMARY KEY, subquote TEXT, customer TEXT, vehicle TEXT, make TEXT, "
      "model_id TEXT, body_id TEXT, sched_type TEXT, sched_id TEXT, mta_id TEXT, third_id TEXT, "
      "rr_rate {real}, ra_rate {real}, pt_rate {real}, default_sched INTEGER, "
      "insurer_changed INTEGER, new_markup {real}, used_markup {real}, recore_markup {real}, "
      "aftermarket_markup {real}, old_new_markup {real}, old_used_markup {real}, "
      "old_recore_markup {real}, old_aftermarket_markup {real})");
  std::string items = "CREATE TABLE IF NOT EXISTS quote_items (";
  std::string history = "CREATE TABLE IF NOT EXISTS quote_item_history (version INTEGER NOT NULL";
  for (size_t i = 0; i < kItemFields.size(); ++i) {
    items += std::string(i ? ", " : "") + kItemFields[i].name + " " + kItemFields[i].sqlType;
    // In history, ITEMID is a plain integer rather than the items table's {id}, because the same
    // id recurs once per version; the row key is (qtnno, version, ITEMID).
    history += std::string(", ") + kItemFields[i].name + " " +
               (i == kIdField ? "INTEGER NOT NULL" : kItemFields[i].sqlType);
  }
  // Deleting a quote row deletes its items. The history, save and lease tables have no foreign
  // key, so their rows remain.
  items += ", FOREIGN KEY (qtnno) REFERENCES quotes(qtnno) ON DELETE CASCADE)";
  history += ", PRIMARY KEY (qtnno, version, ITEMID))";
  schema.push_back(items);
  schema.push_back("CREATE INDEX IF NOT EXISTS quote_items_qtnno ON quote_items(qtnno)");
  schema.push_back(history);
  schema.push_back("CREATE TABLE IF NOT EXISTS quote_saves (qtnno TEXT NOT NULL, "
                   "version INTEGER NOT NULL, user_name TEXT, host_name TEXT, "
                   "saved_at {bigint} NOT NULL, note TEXT, PRIMARY KEY (qtnno, version))");
  schema.push_back("CREATE TABLE IF NOT EXISTS quote_leases (qtnno TEXT PRIMARY KEY, "
                   "user_name TEXT NOT NULL, host_name TEXT NOT NULL, token TEXT NOT NULL, "
                   "taken_at {bigint} NOT NULL, expires_at {bigint} NOT NULL)");
  db_->CreateSchema(schema);

  // A database of the first release has items without versions: they get
  // version 1. A database of a later release is left alone.
  const auto version = db_->Query("SELECT version FROM belvane_schema WHERE component = 'quotes'");
  // A database already marked with a newer schema is refused before anything is written to it.
  if (!version.empty() && DoubleOf(version[0][0]) > kSchemaVersion)
    db_->Fail(err::kDataService,
              "this quote database was made by a later release of Belvane (its schema is version " +
                  version[0][0].ToText() + "; this release knows up to " +
                  std::to_string(kSchemaVersion) + "): use that release or later to open it");
  // Adding the column only when it is missing, plus the upsert of the version row, lets the
  // upgrade run again harmlessly on a database that already has rowversion.
  if (version.empty() || DoubleOf(version[0][0]) < kSchemaVersion) {
    InTransaction(*db_, {}, [&] {
      if (!db_->HasColumn("quote_items", "rowversion"))
        db_->Run("ALTER TABLE quote_items ADD COLUMN rowversion INTEGER NOT NULL DEFAULT 1");
      db_->Run("INSERT INTO belvane_schema (component, version) VALUES ('quotes', ?) "
               "ON CONFLICT (component) DO UPDATE SET version = excluded.version",
               {Value(static_cast<int32_t>(kSchemaVersion))});
    });
  }
}

// Headers come back ordered by quote number, as text.
std::vector<QuoteHeader> QuoteStore::ListQuotes() {
  std::vector<QuoteHeader> out;
  for (const Row& row :
       db_->Query(std::string("SELECT ") + kQuoteColumns + " FROM quotes ORDER BY qtnno"))
    out.push_back(ReadHeader(row));
  return out;
}

std::optional<QuoteHeader> QuoteStore::GetQuote(const std::string& qtnno) {
  const auto rows = db_->Query(
      std::string("SELECT ") + kQuoteColumns + " FROM quotes WHERE qtnno = ?", {Value(qtnno)});
  if (rows.empty()) return std::nullopt;
  return ReadHeader(rows[0]);
}

// The SET list is built from kQuoteColumns, leaving out qtnno, e.g. "subquote = excluded.subquote,
// customer = excluded.customer, ..."; the parameters follow the same column order.
void QuoteStore::SaveQuote(const QuoteHeader& h) {
  // The header is saved in place: replacing the row would delete it first,
  // and with it (through the items' foreign key) every item of the quote.
  std::string sql = std::string("INSERT INTO quotes (") + kQuoteColumns +
                    ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                    "ON CONFLICT(qtnno) DO UPDATE SET ";
  {
    std::string_view columns(kQuoteColumns);
    bool first = true;
    // Splits on commas and strips leading spaces. The last name has no comma after it, so find
    // returns npos and the loop ends after that name.
    while (!columns.empty()) {
      const size_t comma = columns.find(',');
      std::string_view name = columns.substr(0, comma);
      while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
      if (name != "qtnno") {
        if (!first) sql += ", ";
        sql += std::string(name) + " = excluded." + std::string(name);
        first = false;
      }
      if (comma == std::string_view::npos) break;
      columns.remove_prefix(comma + 1);
    }
  }
  std::vector<Value> params;
  for (const std::string* s : {&h.qtnno, &h.subquote, &h.customer, &h.vehicle, &h.make, &h.modelId,
                               &h.bodyId, &h.schedType, &h.schedId, &h.mtaId, &h.thirdId}) {
    // The quote number in the message is cut at its first NUL. Every text is checked before Run,
    // so a refused header writes nothing.
    RefuseNulText(*s, "Quote " + h.qtnno.substr(0, h.qtnno.find('\0')) + ": a text of its header",
                  ". Nothing was saved.");
    params.emplace_back(*s);
  }
  params.emplace_back(h.rrRate);
  params.emplace_back(h.raRate);
  params.emplace_back(h.ptRate);
  // Flags are stored as 0 or 1; ReadHeader takes any nonzero value as true.
  params.emplace_back(static_cast<int32_t>(h.defaultSched));
  params.emplace_back(static_cast<int32_t>(h.insurerChanged));
  for (double d : {h.newMarkup, h.usedMarkup, h.recoreMarkup, h.afterMarketMarkup, h.oldNewMarkup,
                   h.oldUsedMarkup, h.oldRecoreMarkup, h.oldAfterMarketMarkup})
    params.emplace_back(d);
  db_->Run(sql, params);
}

// The fields are created in kItemFields order, so field index f is kItemFields[f]. RestoreVersion
// relies on this when it indexes fields directly.
RecordsetPtr QuoteStore::NewItemRecordset() {
  auto rs = std::make_shared<Recordset>();
  for (const auto& f : kItemFields)
    rs->Fields().Append(f.name, f.type);
  rs->Open();
  return rs;
}

// Each out-of-range id gets a fresh id from NewItemId. All of them change in one transaction, or
// none do.
void QuoteStore::RenumberOutOfRangeIds(const std::string& qtnno) {
  // Items stored with an id beyond the record set's 32-bit ITEMID (written
  // by another program) get the next free id that fits, so the quote opens
  // and its items can be found again by the editors.
  if (db_->Shared()) return; // the server's id column is 32 bits
  const auto outside = db_->Query("SELECT ITEMID FROM quote_items WHERE qtnno = ? AND "
                                  "(ITEMID > 2147483647 OR ITEMID < -2147483648)",
                                  {Value(qtnno)});
  if (outside.empty()) return;
  InTransaction(*db_, qtnno, [&] {
    for (const Row& row : outside) {
      const int32_t id = db_->NewItemId();
      db_->Run("UPDATE quote_items SET ITEMID = ? WHERE ITEMID = ?", {Value(id), row[0]});
    }
  });
}

// Renumbers first, because an id outside 32 bits cannot be read into the record set's Integer
// ITEMID. The result is positioned on the first item.
RecordsetPtr QuoteStore::LoadItems(const std::string& qtnno, ItemKind kind) {
  RenumberOutOfRangeIds(qtnno);
  auto rs = NewItemRecordset();
  for (Row& row : db_->Query("SELECT " + ItemColumns() + " FROM quote_items WHERE qtnno = ?" +
                                 KindFilter(kind) + kItemOrder,
                             {Value(qtnno)}))
    rs->AppendLoaded(std::move(row));
  rs->MoveFirst();
  return rs;
}

SaveSummary QuoteStore::SaveItems(const std::string& qtnno, Recordset& items,
                                  OnConflict onConflict) {
  return Save(qtnno, items, onConflict, {});
}

// A record set without a rowversion field is allowed; its loaded versions read as Null.
SaveSummary QuoteStore::Save(const std::string& qtnno, Recordset& items, OnConflict onConflict,
                             const std::string& note) {
  // Map the record set's fields onto the table's columns by name; fields the
  // table lacks are an error rather than silently dropped data. A record set
  // without versions (built by a host) is checked only for lines that
  // vanished.
  std::vector<size_t> fieldOf(kItemFields.size());
  std::optional<size_t> versionField;
  for (size_t i = 0; i < kItemFields.size(); ++i) {
    auto idx = items.Fields().IndexOf(kItemFields[i].name);
    if (i == kVersionField) {
      versionField = idx;
      continue;
    }
    if (!idx)
      throw Error(err::kItemNotFound,
                  std::string("The record set has no field \"") + kItemFields[i].name + "\"",
                  kSource);
    fieldOf[i] = *idx;
  }
  // The id is always written by position idField, never through kIdField directly, since the
  // record set's field order may differ.
  const size_t idField = fieldOf[kIdField];

  // The insert lists ITEMID and then fields 1 to 20, 21 placeholders in all, leaving rowversion to
  // its default of 1. The update raises rowversion and sets the same 20 fields, then takes the id
  // and qtnno for its WHERE clause.
  std::string insertSql = "INSERT INTO quote_items (ITEMID";
  std::string updateSql = "UPDATE quote_items SET rowversion = rowversion + 1";
  std::string values = "?";
  for (size_t i = kFirstData; i < kEndData; ++i) {
    insertSql += std::string(", ") + kItemFields[i].name;
    values += ", ?";
    updateSql += std::string(", ") + kItemFields[i].name + " = ?";
  }
  insertSql += ") VALUES (" + values + ")";
  updateSql += " WHERE ITEMID = ? AND qtnno = ?";

  // Returns the 20 data values in SQL order. An error is re-raised naming the item, the offending
  // text and the column, so the caller can tell which line to correct.
  auto fieldValues = [&](size_t rec) {
    std::vector<Value> out;
    for (size_t i = kFirstData; i < kEndData; ++i) {
      Value v = items.StoredValue(rec, fieldOf[i]);
      // Items are always stored under the quote being saved, whatever qtnno the record holds.
      if (i == kQtnnoField) v = Value(qtnno); // the quote the items belong to
      try {
        out.push_back(StorableValue(v, i));
      } catch (const Error& e) {
        std::string shown = v.ToText();
        std::replace(shown.begin(), shown.end(), '\0', ' '); // a NUL ends a message's text
        throw Error(e.Number(),
                    DescribeItem(items, rec, fieldOf) + ": \"" + shown +
                        "\" cannot be stored as its " + kItemFields[i].name + " (" +
                        e.Description() + "). Nothing was saved.",
                    kSource);
      }
    }
    return out;
  };

  // Each changed or deleted record's id as loaded, and the version it had.
  auto loadedId = [&](size_t rec) {
    Value id = items.StoredOriginal(rec, idField);
    return id.IsNull() ? items.StoredValue(rec, idField) : id;
  };
  // Null when the record set has no version field; the conflict check below lets such an item
  // through as long as it still exists.
  auto loadedVersion = [&](size_t rec) {
    return versionField ? items.StoredOriginal(rec, *versionField) : Value();
  };

  SaveSummary summary;
  std::vector<std::pair<size_t, Value>> newIds, newVersions;
  InTransaction(*db_, qtnno, [&] {
    // The stored versions of the quote's items, read under the quote's lock.
    std::map<int32_t, int32_t> stored;
    for (const Row& row :
         db_->Query("SELECT ITEMID, rowversion FROM quote_items WHERE qtnno = ?", {Value(qtnno)}))
      stored[row[0].ToInt32()] = row[1].ToInt32();

    // The first save of a quote whose items were stored before its history
    // was kept records them as they were, so that this save's changes show.
    const auto last = db_->Query(
        "SELECT COALESCE(MAX(version), 0) FROM quote_saves WHERE qtnno = ?", {Value(qtnno)});
    // The highest saved version of the quote, or 0 when it has none.
    int version = static_cast<int>(DoubleOf(last.at(0).at(0)));

    std::vector<ItemConflict> conflicts;
    std::vector<bool> skip(items.StoredCount(), false), reinsert(items.StoredCount(), false);
    // Only modified or deleted records that were once stored are checked. If the loaded version is
    // 3 and the stored one 4, the line was changed elsewhere; a modified record whose id is gone
    // was removed elsewhere; a deleted record whose id is gone is no conflict.
    for (size_t rec = 0; rec < items.StoredCount(); ++rec) {
      const RecordStatus status = items.StoredStatus(rec);
      if (status != RecordStatus::Modified && status != RecordStatus::Deleted) continue;
      const Value id = loadedId(rec);
      if (id.IsNull()) continue; // never stored: new
      const auto it = stored.find(id.ToInt32());
      const Value mine = loadedVersion(rec);
      const bool vanished = it == stored.end();
      if (vanished && status == RecordStatus::Deleted) continue; // gone either way
      if (!vanished && (mine.IsNull() || mine.ToInt32() == it->second)) continue;
      conflicts.push_back({id.ToInt32(), DescribeItem(items, rec, fieldOf, true), vanished,
                           status == RecordStatus::Deleted});
      // KeepStored leaves the record unwritten. KeepMine writes it anyway, inserting it under a
      // new id when its row is gone. Refuse throws below before anything is written, and the
      // transaction is rolled back.
      if (onConflict == OnConflict::KeepStored) skip[rec] = true;
      if (onConflict == OnConflict::KeepMine && vanished) reinsert[rec] = true;
    }
    if (!conflicts.empty() && onConflict == OnConflict::Refuse)
      throw SaveConflict(qtnno, std::move(conflicts));

    // Writes a quote_saves row and copies all of the quote's current items at version `v`. It is
    // called after the writes, so each version holds the items as that save left them.
    auto snapshot = [&](int v, const std::string& what, const Estimator& by) {
      db_->Run("INSERT INTO quote_saves (qtnno, version, user_name, host_name, saved_at, note) "
               "VALUES (?, ?, ?, ?, {now}, ?)",
               {Value(qtnno), Value(static_cast<int32_t>(v)), Value(by.user), Value(by.host),
                Value(what)});
      db_->Run("INSERT INTO quote_item_history (version, " + ItemColumns() +
                   ") SELECT CAST(? AS INTEGER), " + ItemColumns() +
                   " FROM quote_items WHERE qtnno = ?",
               {Value(static_cast<int32_t>(v)), Value(qtnno)});
    };
    // A first save over items stored without any history first records them as version 1, under an
    // empty Estimator; this save's own snapshot then becomes version 2.
    if (version == 0 && !stored.empty())
      snapshot(++version, "as stored before the history was kept", Estimator{});

    // A new row gets its id from NewItemId and starts at version 1. Both are kept in newIds and
    // newVersions to be written into the record set after the commit.
    auto insertNew = [&](size_t rec) {
      const int32_t id = db_->NewItemId();
      std::vector<Value> params{Value(id)};
      for (Value& v : fieldValues(rec))
        params.push_back(std::move(v));
      db_->Run(insertSql, params);
      newIds.emplace_back(rec, Value(id));
      newVersions.emplace_back(rec, Value(int32_t(1)));
      ++summary.inserted;
    };
    for (size_t rec = 0; rec < items.StoredCount(); ++rec) {
      if (skip[rec]) continue;
      switch (items.StoredStatus(rec)) {
      case RecordStatus::Unchanged:
      case RecordStatus::Discarded:
        break;
      case RecordStatus::New:
        insertNew(rec);
        break;
      case RecordStatus::Modified: {
        const Value id = loadedId(rec);
        if (id.IsNull() || reinsert[rec]) { // never stored, or removed elsewhere
          insertNew(rec);
          break;
        }
        std::vector<Value> params = fieldValues(rec);
        params.push_back(id);
        params.emplace_back(qtnno);
        db_->Run(updateSql, params);
        // Mirrors rowversion + 1 from the update, using the stored version read under the lock, so
        // after a KeepMine save the record set holds the version now in the table.
        newVersions.emplace_back(rec, Value(stored[id.ToInt32()] + 1));
        ++summary.updated;
        break;
      }
      case RecordStatus::Deleted: {
        const Value id = loadedId(rec);
        if (id.IsNull()) break;
        // Run returns the count of rows affected, so a row that is already gone adds 0.
        summary.deleted +=
            db_->Run("DELETE FROM quote_items WHERE ITEMID = ? AND qtnno = ?", {id, Value(qtnno)});
        break;
      }
      }
    }
    // A save that wrote nothing adds no version, and summary.version keeps its default.
    if (summary.inserted + summary.updated + summary.deleted > 0) {
      // The note says whose lines a settled conflict kept, and which.
      std::string what = note;
      if (!conflicts.empty()) {
        what += std::string(what.empty() ? "" : "; ") +
                (onConflict == OnConflict::KeepMine ? "kept the estimator's lines over another "
                                                      "save's:"
                                                    : "kept another save's lines:");
        for (const ItemConflict& c : conflicts)
          what += " " + c.line + ";";
        // Removes the trailing ';'. For example, KeepMine with two conflicts gives "kept the
        // estimator's lines over another save's: Quote item 1; Quote item 2".
        what.pop_back();
      }
      snapshot(++version, what, options_.who);
      summary.version = version;
    }
  });
  // The new ids and versions are assigned only after the commit; a failed save throws before this
  // point and leaves the record set as it was.
  for (const auto& [rec, id] : newIds)
    items.StoredAssign(rec, idField, id);
  if (versionField)
    for (const auto& [rec, v] : newVersions)
      items.StoredAssign(rec, *versionField, v);
  // Every record is then marked unchanged, so saving again writes nothing.
  items.AcceptChanges();
  return summary;
}

// --- Leases ------------------------------------------------------------------

LeaseResult QuoteStore::TakeLease(const std::string& qtnno) {
  // One token serves every attempt; the lease is ours exactly when the row read back carries it.
  const std::string token = NewToken();
  // The holder found after the insert may have let go in between (on a
  // server, each statement sees what is committed when it starts): then
  // the quote is free and the request is made again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    const auto rows = InTransaction(*db_, {}, [&] {
      // An expired lease is removed first, so it cannot block the insert below.
      db_->Run("DELETE FROM quote_leases WHERE qtnno = ? AND expires_at < {now}", {Value(qtnno)});
      // When another live lease holds the quote, the insert does nothing, and the SELECT returns
      // that holder.
      db_->Run("INSERT INTO quote_leases (qtnno, user_name, host_name, token, taken_at, "
               "expires_at) VALUES (?, ?, ?, ?, {now}, {now} + ?) ON CONFLICT (qtnno) DO NOTHING",
               {Value(qtnno), Value(options_.who.user), Value(options_.who.host), Value(token),
                Value(static_cast<int32_t>(options_.leaseDuration.count()))});
      return db_->Query(
          "SELECT user_name, host_name, token, taken_at FROM quote_leases WHERE qtnno = ?",
          {Value(qtnno)});
    });
    // An empty result means the holder let go between the insert and the read, so the quote is
    // tried again.
    if (rows.empty()) continue;
    LeaseResult result;
    result.lease = {
        qtnno, {rows[0][0].ToText(), rows[0][1].ToText()}, TimeOf(rows[0][3]), rows[0][2].ToText()};
    result.taken = result.lease.token == token;
    return result;
  }
  throw Error(err::kDataService,
              db_->Where() + ": the edit lease of quote " + qtnno +
                  " could not be taken: it was taken and let go again ten times; try again",
              kSource);
}

// Only the row with this lease's token matches. It returns false when the lease was released or
// taken by someone else after it expired.
bool QuoteStore::RenewLease(const Lease& lease) {
  return db_->Run("UPDATE quote_leases SET expires_at = {now} + ? WHERE qtnno = ? AND token = ?",
                  {Value(static_cast<int32_t>(options_.leaseDuration.count())), Value(lease.qtnno),
                   Value(lease.token)}) == 1;
}

// Deletes only the row carrying this lease's token, so another holder's lease is left in place.
void QuoteStore::ReleaseLease(const Lease& lease) {
  db_->Run("DELETE FROM quote_leases WHERE qtnno = ? AND token = ?",
           {Value(lease.qtnno), Value(lease.token)});
}

// An expired row counts as no lease, though it stays in the table until TakeLease deletes it.
std::optional<Lease> QuoteStore::CurrentLease(const std::string& qtnno) {
  const auto rows = db_->Query("SELECT user_name, host_name, token, taken_at FROM quote_leases "
                               "WHERE qtnno = ? AND expires_at >= {now}",
                               {Value(qtnno)});
  if (rows.empty()) return std::nullopt;
  return Lease{
      qtnno, {rows[0][0].ToText(), rows[0][1].ToText()}, TimeOf(rows[0][3]), rows[0][2].ToText()};
}

// --- History -----------------------------------------------------------------

std::vector<SavedVersion> QuoteStore::History(const std::string& qtnno) {
  // Versions are read oldest first so that each can be compared with the one before; the list is
  // reversed at the end, newest first.
  std::vector<SavedVersion> out;
  for (const Row& row : db_->Query("SELECT version, user_name, host_name, saved_at, note FROM "
                                   "quote_saves WHERE qtnno = ? ORDER BY version",
                                   {Value(qtnno)})) {
    SavedVersion v;
    v.version = row[0].ToInt32();
    v.by = {row[1].ToText(), row[2].ToText()};
    v.at = TimeOf(row[3]);
    v.note = row[4].ToText();
    out.push_back(std::move(v));
  }
  // Each version's changes: its items against the version before, told
  // apart by id, an item whose version moved having changed.
  struct Line {
    int32_t rowversion;
    std::string text;
  };
  // Maps version to id to that item's rowversion and its description.
  std::map<int, std::map<int32_t, Line>> lines;
  for (const Row& row :
       db_->Query("SELECT version, ITEMID, rowversion, itemno, script, Category FROM "
                  "quote_item_history WHERE qtnno = ?",
                  {Value(qtnno)}))
    lines[row[0].ToInt32()][row[1].ToInt32()] = {
        row[2].ToInt32(), DescribeLine(row[3].ToText(), row[4].ToText(), row[5].ToText())};
  const std::map<int32_t, Line> none;
  for (size_t i = 0; i < out.size(); ++i) {
    // operator[] gives an empty map for a version with no items, so every line of the version
    // before shows as Removed.
    const auto& now = lines[out[i].version];
    // The first version is compared with an empty set, so every item in it shows as Added.
    const auto& before = i == 0 ? none : lines[out[i - 1].version];
    // For example, item 7 with rowversion 2 in version 3 and 3 in version 4 shows as Changed in
    // version 4; an item in version 3 but absent from version 4 shows as Removed there.
    for (const auto& [id, line] : now) {
      const auto was = before.find(id);
      if (was == before.end())
        out[i].changes.push_back({ItemChange::Kind::Added, id, line.text});
      else if (was->second.rowversion != line.rowversion)
        out[i].changes.push_back({ItemChange::Kind::Changed, id, line.text});
    }
    for (const auto& [id, line] : before)
      if (!now.contains(id)) out[i].changes.push_back({ItemChange::Kind::Removed, id, line.text});
  }
  return {out.rbegin(), out.rend()};
}

// Selects the same columns as LoadItems, leaving out history's version column, so the result has
// LoadItems' shape.
RecordsetPtr QuoteStore::VersionItems(const std::string& qtnno, int version, ItemKind kind) {
  auto rs = NewItemRecordset();
  for (Row& row : db_->Query("SELECT " + ItemColumns() +
                                 " FROM quote_item_history WHERE qtnno = ? AND version = ?" +
                                 KindFilter(kind) + kItemOrder,
                             {Value(qtnno), Value(static_cast<int32_t>(version))}))
    rs->AppendLoaded(std::move(row));
  rs->MoveFirst();
  return rs;
}

SaveSummary QuoteStore::RestoreVersion(const std::string& qtnno, int version) {
  const RecordsetPtr then = VersionItems(qtnno, version);
  // A version is refused only when it has no items and no save row, so a saved version whose items
  // were all deleted can still be restored.
  if (then->StoredCount() == 0 &&
      db_->Query("SELECT 1 FROM quote_saves WHERE qtnno = ? AND version = ?",
                 {Value(qtnno), Value(static_cast<int32_t>(version))})
          .empty())
    throw Error(err::kInvalidCall,
                "Quote " + qtnno + " has no saved version " + std::to_string(version), kSource);
  // The items now, changed to be those of the version: lines it lacks are
  // deleted, lines it has are given its values, lines since removed come
  // back as new lines.
  const RecordsetPtr now = LoadItems(qtnno, ItemKind::All);
  std::map<int32_t, size_t> thenById;
  for (size_t r = 0; r < then->StoredCount(); ++r)
    thenById[then->StoredValue(r, kIdField).ToInt32()] = r;
  for (size_t r = 0; r < now->StoredCount(); ++r) {
    const auto it = thenById.find(now->StoredValue(r, kIdField).ToInt32());
    // Delete and Collect act on the current record, so the record must be positioned first.
    now->MoveToStored(r);
    if (it == thenById.end()) {
      now->Delete();
      continue;
    }
    for (size_t f = kFirstData; f < kEndData; ++f) {
      const Value& v = then->StoredValue(it->second, f);
      // Only differing fields are collected, so an item that already matches stays Unchanged and
      // its rowversion is not raised.
      if (!(now->StoredValue(r, f) == v)) now->Collect(kItemFields[f].name, v);
    }
    thenById.erase(it);
  }
  // Items the version has but the quote no longer holds come back as new records. ITEMID is not
  // copied, so Save gives them fresh ids.
  for (const auto& [id, r] : thenById) {
    now->AddNew();
    for (size_t f = kFirstData; f < kEndData; ++f)
      now->Collect(kItemFields[f].name, then->StoredValue(r, f));
  }
  // These records carry rowversion, so Refuse stops the restore if another save slipped in between
  // the load and this save.
  return Save(qtnno, *now, OnConflict::Refuse, "restored version " + std::to_string(version));
}

} // namespace belvane::data
