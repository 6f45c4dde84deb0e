#pragma once
// A thin owner of a libpq connection and its results, for the PostgreSQL
// catalogue service and the catalogue tools. Every failure becomes a
// belvane::Error whose description names the database and its server and
// says what went wrong:
//   err::kDataService  the server cannot be reached, the database does not
//                      exist, or the connection was lost;
//   err::kNoSuchTable  a statement names a table the database lacks;
//   err::kBadCommand   any other statement that cannot run.

#include "data/recordset.hpp"
#include "data/value.hpp"
#include "db/db_error.hpp"
#include "text/programs_api.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace belvane::data::postgres {

inline constexpr const char* kSource = "Belvane.Catalogue";

// A parameter in text form; nothing stands for Null.
using Param = std::optional<std::string>;
// The text form of a value as a parameter: Booleans as true/false, numbers
// as the shortest text that reads back the same.
BELVANE_PROGRAMS Param ToParam(const Value& v);

class BELVANE_PROGRAMS Result {
public:
  Result() = default;
  explicit Result(pg_result* r) : r_(r) {}
  ~Result();
  Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
  Result& operator=(Result&& other) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  pg_result* Handle() const { return r_; }
  // Gives up the result to the caller, who clears it.
  pg_result* Release() noexcept {
    pg_result* r = r_;
    r_ = nullptr;
    return r;
  }
  int Rows() const;
  int Columns() const;
  // A field's text ("" for Null).
  std::string Text(int row, int column) const;

private:
  pg_result* r_ = nullptr;
};

// How long a connection waits. A limit the connection string (options=-c...),
// PGOPTIONS, PGCONNECT_TIMEOUT or the server's role and database settings
// give is kept; these apply where none is given. Zero: no limit. Every
// connection also keeps TCP keepalives (a peer silent for 15 s is probed
// every 5 s, and given up after 3 probes unanswered) and a TCP user timeout
// of 20 s (data sent and not acknowledged that long breaks the connection),
// unless the connection string gives the libpq keywords.
struct Timeouts {
  int connectSeconds = 10;
  int statementMs = 30000; // one statement on the server
  int lockMs = 5000;       // waiting for a lock on the server
  // How long past the statement timeout the answer is waited for before the
  // server is taken for stalled and the connection given up.
  int graceMs = 5000;
  // The server ends this session when it sits that long inside a
  // transaction (a program that vanished in the middle of one), rolling it
  // back and freeing its locks.
  int idleInTransactionMs = 0;
  // The server's keepalives on the session (idle seconds before the first
  // probe; a third of it between probes; 3 probes; as long again, in
  // milliseconds, for data it sent to be acknowledged), so that it ends a
  // session whose program vanished within about twice this.
  int serverKeepaliveSeconds = 0;
};
// A catalogue reader's limits, and a loader's (its statements may run long,
// and it waits for its own locks itself).
inline constexpr Timeouts kReaderTimeouts{};
inline constexpr Timeouts kLoaderTimeouts{10, 0, 0, 5000, 0, 0};

class BELVANE_PROGRAMS Connection {
public:
  // Connects with a libpq connection string or URI. `label` names the kind
  // of database in error descriptions ("Catalogue database ... on ...: ").
  // The catalogue's schema is the first schema of the search path the
  // connection comes with (as the connection string or PGOPTIONS set it;
  // "public" by default); from then on the search path is pinned to that
  // schema (pg_catalog searched before it) and nothing else, so no other schema's tables,
  // functions or operators stand in for the catalogue's or the system's.
  // `source` is the errors' source.
  explicit Connection(std::string conninfo, std::string label = "Catalogue",
                      Timeouts timeouts = kReaderTimeouts, std::string source = kSource);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // "database "catalogue" on /tmp/x:55432" (never the password).
  std::string Where() const;
  // The catalogue's schema, as an identifier quoted for SQL text.
  const std::string& Schema() const noexcept { return schema_; }

  // Runs commands that return nothing of interest (settings, transactions,
  // schema); several may be given in one text.
  void Exec(std::string_view sql);
  // Runs one statement with parameters $1... and returns its result.
  Result Exec(std::string_view sql, const std::vector<Param>& params,
              std::string_view context = {});

  // The unnamed prepared statement: prepares `sql` (which the server refuses
  // unless it is at most one statement), describes it and runs it.
  void Prepare(std::string_view sql, std::string_view context = {});
  Result DescribePrepared(std::string_view context = {});
  Result ExecPrepared(const std::vector<Param>& params, std::string_view context = {});

  // True once the server was found gone (the connection broke, or a wait
  // for an answer was given up and the connection closed).
  bool Lost() const;
  // True when the connection was given up because the server did not answer
  // in time (not because it broke).
  bool TimedOut() const noexcept { return gaveUp_; }
  // What the server or libpq said when the connection was lost.
  const std::string& LostDetail() const noexcept { return lostDetail_; }
  // The SQLSTATE of the last statement that failed ("" for none, or when
  // the connection failed).
  const std::string& LastState() const noexcept { return lastState_; }
  // When the connection was lost, connects again and runs `setUp` (the
  // session settings) on the new connection; true when it connected anew.
  // A connection the server ended while it sat idle (a restart, a session
  // ended, a dropped network) shows here, before anything is sent on it.
  bool ReconnectIfLost(std::string_view setUp);
  // Reads what the server sent without waiting and gives the payloads of
  // the notifications on `channel` that other sessions sent (LISTEN).
  std::vector<std::string> TakeNotifications(std::string_view channel);
  // Closes the connection; the next ReconnectIfLost connects again.
  void Abandon() noexcept;
  // How long an answer is waited for (milliseconds; 0: as long as it takes).
  int WaitMs() const noexcept { return waitMs_; }

  // Raises `number` with "<label> <where>: <what>".
  [[noreturn]] void Fail(long number, std::string_view what) const;

private:
  void Connect();
  void SetUp();
  // Reads what the server sent on a connection that is not waiting for an
  // answer: a server that ended the session leaves it lost.
  void Probe();
  // Waits for the answer to what was just sent (`sent`: whether it could be
  // sent), at most the statement timeout and a grace; a server that does
  // not answer by then is given up (the connection closed, without waiting
  // on the server to cancel anything). Keeps the first failed result, else
  // the last.
  Result Await(bool sent, std::string_view context);
  [[noreturn]] void GiveUp(std::string_view context);
  // Raises the error a failed result stands for (a null result: the
  // connection's own message), with `context` before the server's message.
  [[noreturn]] void FailResult(const pg_result* r, std::string_view context);
  Result Check(pg_result* r, std::string_view context);

  pg_conn* conn_ = nullptr; // null once closed
  std::string conninfo_;
  std::string label_;
  std::string source_;
  Timeouts timeouts_;
  std::string schema_;
  std::string where_;
  std::string lostDetail_, lastState_;
  int waitMs_ = 0;      // how long Await waits; 0: as long as it takes
  bool gaveUp_ = false; // Await gave up on the server: the connection is lost
};

// Reads every row of a result into a new open record set positioned on the
// first record. A field takes the type of its column (int2: 16-bit integer,
// int4: 32-bit, int8: 32-bit when every value fits, else Double; float4,
// float8 and numeric: Double; bool: Boolean; anything else: text in the
// server's text form). A repeated column name gets "_2", "_3", ... appended.
// The text columns `untyped` hold a value that is a number or a text (the
// catalogue's hours): a number written as the loaders write one (shorter
// than an enciphered value's 16 characters) reads as a Double there, and
// the field is Double, text or Variant as the values are, as an SQLite
// column without a type reads. Every number text is read with "." whatever
// the locale.
RecordsetPtr ReadRecordset(const Result& result, std::span<const int> untyped = {});

} // namespace belvane::data::postgres
