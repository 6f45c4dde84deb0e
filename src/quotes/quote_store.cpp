// The store itself: opening a location, the quotes' headers, and loading
// a quote's items.
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

#include <unistd.h>

#include <cstdlib>
#include <pwd.h>
#include <string_view>

namespace belvane::data {

using namespace quote_rows;

namespace {

constexpr const char* kQuoteColumns =
    "qtnno, subquote, customer, vehicle, make, model_id, body_id, sched_type, sched_id, mta_id, "
    "third_id, rr_rate, ra_rate, pt_rate, default_sched, insurer_changed, new_markup, "
    "used_markup, recore_markup, aftermarket_markup, old_new_markup, old_used_markup, "
    "old_recore_markup, old_aftermarket_markup";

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

} // namespace

// --- Who, leases and conflicts -------------------------------------------------

Estimator Estimator::ThisProgram() {
  Estimator e;
  if (const char* user = std::getenv("USER"); user && *user) {
    e.user = user;
  } else if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) {
    e.user = pw->pw_name;
  } else {
    e.user = "user " + std::to_string(geteuid());
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) e.host = host;
  return e;
}

std::string Estimator::Describe() const {
  if (host.empty()) return user;
  return user + " on " + host;
}

// --- The store ---------------------------------------------------------------

QuoteStore::QuoteStore(const std::string& location, QuoteStoreOptions options)
    : path_(location), options_(std::move(options)) {
  for (const std::string_view prefix : {"postgresql:", "postgres:"}) {
    if (!location.starts_with(prefix)) continue;
    const std::string rest = location.substr(prefix.size());
    // A URI goes to libpq whole; otherwise the rest is a connection string.
    db_ = OpenPostgresQuotes(rest.starts_with("//") ? location : rest,
                             options_.idleInTransactionTimeout);
    break;
  }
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
  CreateSchema();
}

QuoteStore::~QuoteStore() = default;

std::string QuoteStore::Where() const { return db_->Where(); }
bool QuoteStore::IsShared() const { return db_->Shared(); }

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

void QuoteStore::SaveQuote(const QuoteHeader& h) {
  // The header is saved in place: replacing the row would delete it first,
  // and with it (through the items' foreign key) every item of the quote.
  std::string sql = std::string("INSERT INTO quotes (") + kQuoteColumns +
                    ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                    "ON CONFLICT(qtnno) DO UPDATE SET ";
  {
    std::string_view columns(kQuoteColumns);
    bool first = true;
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
    RefuseNulText(*s, "Quote " + h.qtnno.substr(0, h.qtnno.find('\0')) + ": a text of its header",
                  ". Nothing was saved.");
    params.emplace_back(*s);
  }
  params.emplace_back(h.rrRate);
  params.emplace_back(h.raRate);
  params.emplace_back(h.ptRate);
  params.emplace_back(static_cast<int32_t>(h.defaultSched));
  params.emplace_back(static_cast<int32_t>(h.insurerChanged));
  for (double d : {h.newMarkup, h.usedMarkup, h.recoreMarkup, h.afterMarketMarkup, h.oldNewMarkup,
                   h.oldUsedMarkup, h.oldRecoreMarkup, h.oldAfterMarketMarkup})
    params.emplace_back(d);
  db_->Run(sql, params);
}

RecordsetPtr QuoteStore::NewItemRecordset() {
  auto rs = std::make_shared<Recordset>();
  for (const auto& f : kItemFields)
    rs->Fields().Append(f.name, f.type);
  rs->Open();
  return rs;
}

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

} // namespace belvane::data
