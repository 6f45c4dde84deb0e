// The quote store's PostgreSQL backend: one database shared by a shop's
// workstations. A save's transaction locks its quote's row first, so saves
// of one quote follow one another and what a save checks stays true until
// it commits; saves of different quotes run side by side. New item ids come
// from the id column's sequence, which never hands one out twice. Times are
// the server's, so workstations with clocks apart still agree on leases.
#include "db/pg_db.hpp"
#include "quotes/quote_database.hpp"

#include "text/error.hpp"

#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>

namespace belvane::data {

namespace {

constexpr const char* kSource = "Belvane.QuoteStore";

// The quote store's waits: a statement gets 15 s on the server and 3 s more
// for its answer to come back, a connection 5 s; a session that sits in a
// transaction (its program vanished mid-save) is ended by the server, and
// one whose program vanished otherwise is found by the server's keepalives
// within about a minute.
postgres::Timeouts QuoteTimeouts(std::chrono::milliseconds idleInTransaction) {
  postgres::Timeouts t;
  t.connectSeconds = 5;
  t.statementMs = 15000;
  t.lockMs = 5000;
  t.graceMs = 3000;
  t.idleInTransactionMs = static_cast<int>(idleInTransaction.count());
  t.serverKeepaliveSeconds = 30;
  return t;
}

// The first line of libpq's messages, which run over lines ("server closed
// the connection unexpectedly\n\tThis probably means ...").
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class PostgresQuotes final : public QuoteDatabase {
public:
  PostgresQuotes(const std::string& conninfo, std::chrono::milliseconds idleInTransaction) {
    try {
      conn_ = std::make_unique<postgres::Connection>(conninfo, "Quote",
                                                     QuoteTimeouts(idleInTransaction), kSource);
    } catch (const Error& e) {
      if (e.Number() != err::kDataService) throw;
      throw Error(err::kDataService,
                  "The quote server cannot be reached: check that it is running and that this "
                  "computer reaches it, then try again. Detail: " +
                      FirstLine(e.Description()),
                  kSource);
    }
  }

  std::string Where() const override { return "Quote " + conn_->Where(); }

  void Announce(const std::string& qtnno) override {
    // The channel is the database's; the schema in the notice keeps a store
    // from hearing the saves of another schema's store.
    Run(std::string("SELECT pg_notify('") + kChannel + "', current_schema() || '/' || ?)",
        {Value(qtnno)});
  }

  // The server's notices of other sessions' saves tell at once; a look at
  // the quotes and their saves, every so often, finds what notices miss (a
  // connection made again, a workstation of an earlier release).
  bool ChangedElsewhere() override {
    bool changed = missed_;
    missed_ = false;
    if (!listening_) Listen();
    if (listening_)
      for (const std::string& notice : conn_->TakeNotifications(kChannel))
        // A notice without a schema comes from an earlier release: taken as a change.
        changed =
            changed || notice.rfind(schema_ + "/", 0) == 0 || notice.find('/') == std::string::npos;
    if (conn_->Lost()) listening_ = false, lastLook_.reset(); // look now, on a new connection
    const auto now = std::chrono::steady_clock::now();
    if (!lastLook_ || now - *lastLook_ >= kLookEvery) {
      lastLook_ = now;
      const auto rows = Query("SELECT (SELECT COUNT(*) FROM quotes), (SELECT COUNT(*) FROM "
                              "quote_saves), (SELECT COUNT(*) FROM quote_items)",
                              {});
      std::string mark;
      for (const Value& v : rows.at(0))
        mark += v.ToText() + " ";
      changed = changed || (!look_.empty() && look_ != mark);
      look_ = mark;
    }
    return changed;
  }
  bool Shared() const override { return true; }

  std::vector<Row> Query(const std::string& sql, const std::vector<Value>& params) override {
    const postgres::Result result = Exec(sql, params, true);
    const RecordsetPtr rs = postgres::ReadRecordset(result);
    std::vector<Row> rows;
    rows.reserve(rs->StoredCount());
    const size_t columns = rs->Fields().Count();
    for (size_t r = 0; r < rs->StoredCount(); ++r) {
      Row row;
      row.reserve(columns);
      for (size_t c = 0; c < columns; ++c)
        row.push_back(rs->StoredValue(r, c));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  long Run(const std::string& sql, const std::vector<Value>& params) override {
    const postgres::Result result = Exec(sql, params, false);
    const std::string_view rows = PQcmdTuples(result.Handle()); // "" for a statement of no rows
    long n = 0;
    std::from_chars(rows.data(), rows.data() + rows.size(), n);
    return n;
  }

  // The BEGIN and the quote's lock have written nothing: when the
  // connection breaks under them they are run again, once, on a new one.
  void Begin(const std::string& qtnno) override {
    commitUnsettled_ = false;
    Attempt(
        [&] {
          conn_->Exec("BEGIN");
          inTransaction_ = true;
          if (!qtnno.empty())
            conn_->Exec(Translate("SELECT 1 FROM quotes WHERE qtnno = ? FOR UPDATE"),
                        {postgres::Param(qtnno)});
          return 0;
        },
        true);
  }
  void Commit() override {
    inTransaction_ = false;
    try {
      conn_->Exec("COMMIT");
    } catch (const Error& e) {
      // Sent, and the connection gone before the answer came.
      commitUnsettled_ = conn_->Lost();
      throw Worded(e);
    }
  }
  void Rollback() noexcept override {
    inTransaction_ = false;
    if (conn_->Lost()) return; // the server rolls back a session that ended
    try {
      conn_->Exec("ROLLBACK");
    } catch (...) {
      conn_->Abandon(); // whatever the session is in, the next call starts afresh
    }
  }
  Trouble LastTrouble() const override { return trouble_; }
  std::string TroubleDetail() const override { return troubleDetail_; }
  bool CommitUnsettled() const override { return commitUnsettled_; }

  int32_t NewItemId() override {
    const auto rows = Query("SELECT nextval(pg_get_serial_sequence('quote_items', 'itemid'))", {});
    const double id = rows.at(0).at(0).ToDouble();
    if (id > 2147483647.0)
      throw Error(err::kOverflow,
                  "The quote database has run out of item numbers; nothing was saved", kSource);
    return static_cast<int32_t>(id);
  }

  bool HasColumn(const std::string& table, const std::string& column) override {
    return !Query("SELECT 1 FROM information_schema.columns WHERE table_schema = "
                  "current_schema() AND table_name = lower(?) AND column_name = lower(?)",
                  {Value(table), Value(column)})
                .empty();
  }

  void CreateSchema(const std::vector<std::string>& statements) override {
    Begin({});
    try {
      // Workstations starting at once create the tables one after another.
      conn_->Exec("SELECT pg_advisory_xact_lock(4242023)");
      for (const std::string& s : statements)
        conn_->Exec(Translate(s));
      Commit();
    } catch (const Error& e) {
      const Error worded = Worded(e);
      Rollback();
      throw worded;
    }
  }

  void Fail(long number, const std::string& what) const override { conn_->Fail(number, what); }

private:
  static constexpr const char* kChannel = "belvane_quotes";
  static constexpr auto kLookEvery = std::chrono::seconds(15);

  void Listen() {
    Attempt([&] { return conn_->Exec(std::string("LISTEN ") + kChannel), 0; }, true);
    schema_ = Query("SELECT current_schema()", {}).at(0).at(0).ToText();
    listening_ = true;
  }

  static std::string Translate(const std::string& sql) {
    return TranslateQuoteSql(
        sql,
        [](const std::string& word) -> std::string {
          if (word == "now") return "CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)";
          if (word == "id") return "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
          if (word == "real") return "DOUBLE PRECISION";
          if (word == "bool") return "BOOLEAN";
          if (word == "false") return "false";
          if (word == "smallint") return "SMALLINT";
          return "BIGINT";
        },
        [](int n) { return "$" + std::to_string(n); });
  }

  postgres::Result Exec(const std::string& sql, const std::vector<Value>& params, bool read) {
    std::vector<postgres::Param> texts;
    texts.reserve(params.size());
    for (const Value& v : params)
      texts.push_back(postgres::ToParam(v));
    const std::string text = Translate(sql);
    const auto run = [&] { return conn_->Exec(text, texts); };
    if (!inTransaction_) return Attempt(run, read);
    try {
      return run();
    } catch (const Error& e) {
      throw Worded(e);
    }
  }

  // Runs `step` on a connection that is up. When the connection breaks
  // under it (a server restarted, or the session ended) and `again` says
  // that nothing it may have done can have been stored, it runs once more
  // on a new connection; never when the connection was just made, nor after
  // a wait for an answer was given up.
  template <class Fn> auto Attempt(Fn&& step, bool again) -> decltype(step()) {
    trouble_ = Trouble::None;
    for (int attempt = 0;; ++attempt) {
      try {
        const bool reconnected = conn_->ReconnectIfLost({});
        // A new session hears no notices until it listens again; what it
        // missed meanwhile is taken as a change.
        if (reconnected && listening_) listening_ = false, missed_ = true;
        try {
          return step();
        } catch (const Error&) {
          inTransaction_ = false;
          if (!again || reconnected || attempt > 0 || !conn_->Lost() || conn_->TimedOut()) throw;
          Rollback();
        }
      } catch (const Error& e) {
        const Error worded = Worded(e);
        Rollback();
        throw worded;
      }
    }
  }

  // The error of a failed statement in the estimator's words: a lost
  // server, a lock held elsewhere; any other as the server put it.
  Error Worded(const Error& e) {
    trouble_ = Trouble::None;
    if (conn_->Lost()) {
      trouble_ = Trouble::ServerLost;
      troubleDetail_ = FirstLine(conn_->LostDetail());
      return Error(err::kDataService,
                   "The quote server does not answer (" + Where() +
                       "): try again in a minute, or ask for the server to be looked at. "
                       "Detail: " +
                       troubleDetail_,
                   kSource);
    }
    if (conn_->LastState() == "55P03") { // lock_not_available
      trouble_ = Trouble::Locked;
      troubleDetail_ = FirstLine(e.Description());
      return Error(err::kDataService,
                   "Another workstation is using this quote and held it longer than this "
                   "waits: try again in a moment. Detail: " +
                       troubleDetail_,
                   kSource);
    }
    return e;
  }

  std::unique_ptr<postgres::Connection> conn_;
  bool inTransaction_ = false;
  bool commitUnsettled_ = false;
  Trouble trouble_ = Trouble::None;
  std::string troubleDetail_;
  bool listening_ = false;
  bool missed_ = false;
  std::string schema_; // whose notices this store hears
  std::optional<std::chrono::steady_clock::time_point> lastLook_;
  std::string look_; // the counts the last look found
};

} // namespace

std::unique_ptr<QuoteDatabase> OpenPostgresQuotes(const std::string& conninfo,
                                                  std::chrono::milliseconds idleInTransaction) {
  return std::make_unique<PostgresQuotes>(conninfo, idleInTransaction);
}

} // namespace belvane::data
