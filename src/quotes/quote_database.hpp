#pragma once
// The quote store's view of its database: statements written once for both
// backends, with "?" parameters and these words in braces that each backend
// spells its own way:
//   {now}      the database's clock, milliseconds since 1970 (a shared
//              server's clock, so that workstations agree on lease times)
//   {id}       the item id column: a 32-bit key that is never used twice
//   {real} {bool} {false} {smallint} {bigint}   column types and a value
// A PostgreSQL database folds unquoted names to lower case, so the
// statements name columns without quotes.

#include "data/value.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace belvane::data {

using Row = std::vector<Value>;

class QuoteDatabase {
public:
  virtual ~QuoteDatabase() = default;

  // "Quote database /srv/quotes.db", "Quote database "quotes" on server:5432"
  virtual std::string Where() const = 0;
  virtual bool Shared() const = 0;

  // One statement: its rows, or the number of rows it changed.
  virtual std::vector<Row> Query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
  virtual long Run(const std::string& sql, const std::vector<Value>& params = {}) = 0;

  // A write transaction. With a quote number it also holds that quote
  // against every other writer's save until it ends, so that what a save
  // checks stays true until it commits.
  virtual void Begin(const std::string& qtnno = {}) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;

  // Inside a write transaction: an id for a new item, within 32 bits, never
  // one that any item had before.
  virtual int32_t NewItemId() = 0;

  virtual bool HasColumn(const std::string& table, const std::string& column) = 0;

  // Runs schema statements so that two programs creating the schema at
  // once do not trip over each other.
  virtual void CreateSchema(const std::vector<std::string>& statements) = 0;

  [[noreturn]] virtual void Fail(long number, const std::string& what) const = 0;

  // Inside a write transaction: tells the programs that follow the
  // database that quote `qtnno` changed, once the transaction commits.
  virtual void Announce(const std::string& qtnno) { (void)qtnno; }
  // Whether another program may have changed the database since the last
  // call (false at the first).
  virtual bool ChangedElsewhere() = 0;

  // What the last failed call met, for the store to put in an estimator's
  // words: the server lost (the connection broke, or a statement got no
  // answer in time), or a lock another session held past the lock timeout.
  enum class Trouble { None, ServerLost, Locked };
  virtual Trouble LastTrouble() const { return Trouble::None; }
  // What the server or the network said of it.
  virtual std::string TroubleDetail() const { return {}; }
  // True when the last Commit was sent and its answer lost: the server
  // stored the transaction or rolled it back, and only it knows which.
  virtual bool CommitUnsettled() const { return false; }
};

std::unique_ptr<QuoteDatabase> OpenSqliteQuotes(const std::string& path, int busyTimeoutMs);
// Why the file at `path` is not a quote database that opening would
// accept, read without writing anything ("" when it is one).
std::string WhyNotSqliteQuotes(const std::string& path);
// `conninfo`: a libpq URI or connection string. `idleInTransaction`: how
// long the server lets a session of the store sit inside a transaction.
std::unique_ptr<QuoteDatabase> OpenPostgresQuotes(const std::string& conninfo,
                                                  std::chrono::milliseconds idleInTransaction);

// Replaces the braced words of `sql` (outside quoted literals) with
// `spell(word)`, and each "?" with `param(n)` for n = 1, 2, ...
template <class Spell, class Param>
std::string TranslateQuoteSql(const std::string& sql, Spell spell, Param param) {
  std::string out;
  out.reserve(sql.size() + 32);
  bool quoted = false;
  int n = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '?') {
      out += param(++n);
    } else if (!quoted && c == '{') {
      const size_t end = sql.find('}', i);
      out += spell(sql.substr(i + 1, end - i - 1));
      i = end;
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace belvane::data
