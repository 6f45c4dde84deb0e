// The store itself: opening a location, the quotes' headers, and loading
// a quote's items.
#include "quotes/quote_header.hpp"
#include "quotes/quote_rows.hpp"

#include "db/location.hpp"
#include "text/error.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <pwd.h>
#include <string_view>

namespace belvane::data {

using namespace quote_rows;

// --- Who, leases and conflicts -------------------------------------------------

Estimator Estimator::ThisProgram() {
  Estimator e;
  std::array<char, 4096> buffer{};
  if (const char* user = std::getenv("USER"); user && *user) {
    e.user = user;
  } else if (passwd entry{}, *pw = nullptr;
             getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &pw) == 0 && pw &&
             pw->pw_name) {
    // getpwuid_r: stores are opened on many threads at once.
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
  // The location names its database as the catalogue's does.
  const Location where = ParseLocation(location);
  if (where.postgres) {
    db_ = OpenPostgresQuotes(where.target, options_.idleInTransactionTimeout);
  } else {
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

bool QuoteStore::ChangedElsewhere() { return db_->ChangedElsewhere(); }

std::vector<QuoteHeader> QuoteStore::ListQuotes() {
  std::vector<QuoteHeader> out;
  for (const Row& row : db_->Query("SELECT " + HeaderColumns() + " FROM quotes ORDER BY qtnno"))
    out.push_back(ReadHeader(row));
  return out;
}

std::optional<QuoteHeader> QuoteStore::GetQuote(const std::string& qtnno) {
  const auto rows =
      db_->Query("SELECT " + HeaderColumns() + " FROM quotes WHERE qtnno = ?", {Value(qtnno)});
  if (rows.empty()) return std::nullopt;
  return ReadHeader(rows[0]);
}

int QuoteStore::SaveQuote(const QuoteHeader& h) {
  // The header is saved in place: replacing the row would delete it first,
  // and with it (through the items' foreign key) every item of the quote.
  const std::string sql = InsertHeaderSql(true);
  const std::vector<Value> params = HeaderValues(h);
  // Under the quote's lock, so that the header compared is the one replaced.
  return InTransaction(*db_, h.qtnno, [&] {
    const std::optional<QuoteHeader> stored = GetQuote(h.qtnno);
    db_->Run(sql, params);
    if (!stored) db_->Announce(h.qtnno); // a change of a stored header is a version
    return RecordHeader(h, stored);
  });
}

std::string QuoteStore::WhyNotQuoteDatabase(const std::string& location) {
  return ParseLocation(location).postgres ? std::string() : WhyNotSqliteQuotes(location);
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
