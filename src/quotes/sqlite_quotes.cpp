// The quote store's SQLite backend: one file that several programs on one
// computer may use at once. The file is kept in write-ahead-log mode, so
// that readers never wait for a writer; a writer waits for another (up to
// the busy timeout) rather than failing at once. A write transaction takes
// the file's write lock when it begins, so what a save checks stays true
// until it commits.
#include "db/sqlite_db.hpp"
#include "quotes/quote_database.hpp"
#include "quotes/quote_rows.hpp"

#include "text/error.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

namespace belvane::data {

namespace {

constexpr const char* kSource = "Belvane.QuoteStore";

class SqliteQuotes final : public QuoteDatabase {
public:
  SqliteQuotes(const std::string& path, int busyTimeoutMs)
      : db_(path, sqlite::Database::Mode::Create, "Quote database", kSource),
        busyTimeoutMs_(busyTimeoutMs) {
    sqlite3_busy_timeout(db_.Handle(), busyTimeoutMs);
    db_.Exec("PRAGMA foreign_keys = ON");
    // A file that cannot be written keeps its journal mode; its saves fail
    // with the reason when they come.
    sqlite3_exec(db_.Handle(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  }

  std::string Where() const override { return "Quote database " + db_.Path(); }
  bool Shared() const override { return false; }

  std::vector<Row> Query(const std::string& sql, const std::vector<Value>& params) override {
    sqlite::Statement st(db_, Translate(sql));
    Bind(st, params);
    std::vector<Row> rows;
    const int columns = st.ColumnCount();
    while (st.Step()) {
      Row row;
      row.reserve(static_cast<size_t>(columns));
      for (int i = 0; i < columns; ++i)
        row.push_back(st.Column(i));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  long Run(const std::string& sql, const std::vector<Value>& params) override {
    sqlite::Statement st(db_, Translate(sql));
    Bind(st, params);
    st.Step();
    return sqlite3_changes(db_.Handle());
  }

  void Begin(const std::string&) override {
    try {
      db_.Exec("BEGIN IMMEDIATE");
    } catch (const Error&) {
      if ((sqlite3_extended_errcode(db_.Handle()) & 0xff) != SQLITE_BUSY) throw;
      // Other programs' saves held the file past the busy timeout: a file
      // shared by more writers than it serves.
      Fail(err::kDataService,
           "other programs kept the file busy with their saves for more than " +
               std::to_string((busyTimeoutMs_ + 999) / 1000) +
               " seconds, so nothing was saved. Your changes are kept: save again in a moment. "
               "A quote database file serves the few programs of one computer; for a shop's "
               "workstations, or many programs at once, keep the quotes on a PostgreSQL server");
    }
  }
  void Commit() override { db_.Exec("COMMIT"); }
  void Rollback() noexcept override {
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

  int32_t NewItemId() override {
    // The next id past every id the table ever had that fits 32 bits (ids
    // beyond are another program's and are renumbered when loaded).
    const auto rows = Query("SELECT MAX(m) FROM (SELECT MAX(ITEMID) AS m FROM quote_items WHERE "
                            "ITEMID <= 2147483647 UNION ALL SELECT seq FROM sqlite_sequence WHERE "
                            "name = 'quote_items' AND seq <= 2147483647)",
                            {});
    const double last = rows.empty() || rows[0][0].IsNull() ? 0.0 : rows[0][0].ToDouble();
    if (last >= std::numeric_limits<int32_t>::max())
      throw Error(err::kOverflow,
                  "The quote database has run out of item numbers; nothing was saved", kSource);
    return static_cast<int32_t>(last) + 1;
  }

  bool HasColumn(const std::string& table, const std::string& column) override {
    return !Query("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE",
                  {Value(table), Value(column)})
                .empty();
  }

  void CreateSchema(const std::vector<std::string>& statements) override {
    for (const std::string& s : statements)
      db_.Exec(Translate(s));
  }

  void Fail(long number, const std::string& what) const override { db_.Fail(number, what); }

  // The file's data version moves with every commit of another connection,
  // and only then.
  bool ChangedElsewhere() override {
    const auto rows = Query("PRAGMA data_version", {});
    const int64_t version = rows.empty() ? 0 : static_cast<int64_t>(rows[0][0].ToDouble());
    const bool changed = dataVersion_ && *dataVersion_ != version;
    dataVersion_ = version;
    return changed;
  }

private:
  static std::string Translate(const std::string& sql) {
    return TranslateQuoteSql(
        sql,
        [](const std::string& word) -> std::string {
          if (word == "now") return "CAST((julianday('now') - 2440587.5) * 86400000.0 AS INTEGER)";
          if (word == "id") return "INTEGER PRIMARY KEY AUTOINCREMENT";
          if (word == "real") return "REAL";
          if (word == "false") return "0";
          return "INTEGER"; // bool, smallint, bigint
        },
        [](int) { return std::string("?"); });
  }

  static void Bind(sqlite::Statement& st, const std::vector<Value>& params) {
    for (size_t i = 0; i < params.size(); ++i)
      st.Bind(static_cast<int>(i + 1), params[i]);
  }

  sqlite::Database db_;
  int busyTimeoutMs_;
  std::optional<int64_t> dataVersion_;
};

} // namespace

std::unique_ptr<QuoteDatabase> OpenSqliteQuotes(const std::string& path, int busyTimeoutMs) {
  return std::make_unique<SqliteQuotes>(path, busyTimeoutMs);
}

std::string WhyNotSqliteQuotes(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "There is no such file.";
  try {
    // Read-only: a file that is something else (a catalogue, say) stays as
    // it is, where opening a store would create its tables.
    sqlite::Database probe(path, sqlite::Database::Mode::ReadOnly, "Quote database", kSource);
    if (!probe.HasTable("quotes") || !probe.HasTable("quote_items"))
      return "It has no table of quotes and their items.";
    std::string columns;
    // Item versions came with the second schema; opening adds them.
    for (const quote_rows::ItemField& f : quote_rows::kItemFields)
      if (std::string_view(f.name) != "rowversion")
        columns += (columns.empty() ? "" : ", ") + std::string(f.name);
    sqlite::Statement read(probe, "SELECT " + columns + " FROM quote_items LIMIT 0");
    sqlite::Statement quotes(probe, "SELECT qtnno FROM quotes LIMIT 0");
  } catch (const Error& e) {
    return e.Description();
  }
  return {};
}

} // namespace belvane::data
