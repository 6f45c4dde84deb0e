/*
 * Runs SQL on a PostgreSQL server through libpq and turns query results into record sets. A
 * Connection opens the session and fixes its schema and timeouts in SetUp. It sends each statement
 * asynchronously through Await, which polls against a deadline, cancels a stalled statement, then
 * gives up and marks the connection lost, so that ReconnectIfLost can reopen it and redo SetUp.
 * Result owns one libpq result and frees it. ReadRecordset reads a result twice: first to choose
 * each column's type and size, then to append the rows as values.
 */
#include "data/postgres/pg_db.hpp"

#include "data/catalogue.hpp"
#include "text/c_number.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_set>

namespace belvane::data::postgres {

namespace {

// A null or unparsable text gives 0, since from_chars leaves n untouched on failure.
long long ParseLimit(const char* s) {
  long long n = 0;
  if (s) std::from_chars(s, s + std::char_traits<char>::length(s), n);
  return n;
}

// Type oids of the built-in types the record set distinguishes.
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kFloat4Oid = 700,
              kFloat8Oid = 701, kNumericOid = 1700;

std::string_view Trimmed(const char* s) {
  std::string_view v = s ? s : "";
  while (!v.empty() && (v.back() == '\n' || v.back() == ' '))
    v.remove_suffix(1);
  return v;
}

// The error number a failed statement's SQLSTATE stands for.
long ErrorNumber(std::string_view state) {
  if (state == "42P01") return err::kNoSuchTable; // undefined_table
  // A lock not had in time: the catalogue is busy, as a stalled server is.
  if (state == "55P03") return err::kDataService;
  // Connection exceptions, a server shutting down or out of resources, and
  // a database that does not exist: the catalogue cannot be used at all.
  if (state.starts_with("08") || state.starts_with("57") || state.starts_with("53") ||
      state == "3D000")
    return err::kDataService;
  return err::kBadCommand;
}

} // namespace

Param ToParam(const Value& v) {
  switch (v.Type()) {
  case ValueType::Null:
    return std::nullopt;
  case ValueType::Boolean:
    return std::string(v.ToBool() ? "true" : "false");
  case ValueType::Double: {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.ToDouble());
    return std::string(buf, end);
  }
  default:
    return v.ToText();
  }
}

Result::~Result() {
  if (r_) PQclear(r_);
}

// Frees the result already held before taking the other's, and empties the other so only one owner
// clears it.
Result& Result::operator=(Result&& other) noexcept {
  if (this != &other) {
    if (r_) PQclear(r_);
    r_ = other.r_;
    other.r_ = nullptr;
  }
  return *this;
}

int Result::Rows() const { return r_ ? PQntuples(r_) : 0; }
int Result::Columns() const { return r_ ? PQnfields(r_) : 0; }

std::string Result::Text(int row, int column) const {
  return r_ && row < Rows() && column < Columns() ? PQgetvalue(r_, row, column) : "";
}

Connection::Connection(std::string conninfo, std::string label, Timeouts timeouts,
                       std::string source)
    : label_(std::move(label)), source_(std::move(source)), timeouts_(timeouts) {
  // The connection string's own connect_timeout (and PGCONNECT_TIMEOUT)
  // come first; ours applies when neither gives one.
  const std::string connectTimeout = std::to_string(timeouts_.connectSeconds);
  // With expand_dbname set, the dbname value is read as a whole connection string whose settings
  // override earlier entries, so putting connect_timeout first lets the string's own value win.
  const bool ownTimeout = timeouts_.connectSeconds > 0 && !std::getenv("PGCONNECT_TIMEOUT");
  const char* keywords[] = {ownTimeout ? "connect_timeout" : "dbname", "dbname", nullptr};
  const char* values[] = {ownTimeout ? connectTimeout.c_str() : conninfo.c_str(), conninfo.c_str(),
                          nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (!conn_) throw Error(err::kDataService, label_ + " database: out of memory", source_);
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string message(Trimmed(PQerrorMessage(conn_)));
    const std::string where = Where();
    // The message and location are read before PQfinish frees the connection they come from.
    PQfinish(conn_);
    conn_ = nullptr;
    throw Error(err::kDataService, label_ + " " + where + ": cannot connect: " + message, source_);
  }
  // Notices ("table ... does not exist, skipping") are of no interest to a
  // user; libpq would print them on standard error.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  // A constructor that throws runs no destructor, so the connection is closed here before the
  // error goes on.
  try {
    SetUp();
  } catch (...) {
    PQfinish(conn_);
    conn_ = nullptr;
    throw;
  }
}

// The schema and the limits of a new session. A limit already set (by the
// connection string, PGOPTIONS or the server) is kept.
void Connection::SetUp() {
  // The schema is looked up only on the first SetUp; after a reconnect the same quoted name is put
  // back.
  if (schema_.empty()) {
    // current_schema is NULL when no schema on the search path exists, and the backslash makes '_'
    // literal, so a name such as pg_catalog or pg_toast is refused.
    Result r = Exec("SELECT pg_catalog.quote_ident(pg_catalog.current_schema()),"
                    " pg_catalog.current_schema() LIKE 'pg\\_%'",
                    {});
    if (r.Rows() != 1 || PQgetisnull(r.Handle(), 0, 0))
      Fail(err::kDataService, "the search path names no schema that exists");
    if (std::string_view(PQgetvalue(r.Handle(), 0, 1)) == "t")
      Fail(err::kDataService, "the search path names a system schema first; name the "
                              "catalogue's schema (options=-csearch_path=NAME)");
    schema_ = PQgetvalue(r.Handle(), 0, 0);
  }
  // pg_catalog, not named, is searched before the schema all the same, and
  // the schema stays the one new tables are made in (the quote store makes
  // its tables when they are missing); temporary tables come last.
  Exec("SELECT pg_catalog.set_config('search_path', $1 || ', pg_temp', false)", {schema_});
  // The third column converts statement_timeout to milliseconds whatever unit the server shows it
  // in: "30s" gives 30000.
  Result limits = Exec("SELECT pg_catalog.current_setting('statement_timeout'),"
                       " pg_catalog.current_setting('lock_timeout'),"
                       " (EXTRACT(epoch FROM pg_catalog.current_setting('statement_timeout')"
                       "::pg_catalog.interval) * 1000)::pg_catalog.int8",
                       {});
  // statementMs tracks the limit in force: 30000 leads to a 35000 ms wait in Await, capped at one
  // hour, while 0 leaves Await waiting with no deadline.
  long long statementMs = ParseLimit(PQgetvalue(limits.Handle(), 0, 2));
  // "0" means no limit, and only then is ours set; a bare number is read by the server as
  // milliseconds.
  if (std::string_view(PQgetvalue(limits.Handle(), 0, 0)) == "0" && timeouts_.statementMs > 0) {
    Exec("SELECT pg_catalog.set_config('statement_timeout', $1, false)",
         {std::to_string(timeouts_.statementMs)});
    statementMs = timeouts_.statementMs;
  }
  if (std::string_view(PQgetvalue(limits.Handle(), 0, 1)) == "0" && timeouts_.lockMs > 0)
    Exec("SELECT pg_catalog.set_config('lock_timeout', $1, false)",
         {std::to_string(timeouts_.lockMs)});
  // Past the server's own limit, and a grace for the answer to come back,
  // the server is taken for stalled.
  waitMs_ =
      statementMs > 0 ? static_cast<int>(std::min<long long>(statementMs + 5000, 3600000)) : 0;
}

Connection::~Connection() {
  if (conn_) PQfinish(conn_);
}

std::string Connection::Where() const {
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  std::string where = "database \"" + text(PQdb(conn_)) + "\"";
  const std::string host = text(PQhost(conn_)), port = text(PQport(conn_));
  if (!host.empty() || !port.empty()) where += " on " + host + (port.empty() ? "" : ":" + port);
  return where;
}

void Connection::Fail(long number, std::string_view what) const {
  throw Error(number, label_ + " " + Where() + ": " + std::string(what), source_);
}

void Connection::FailResult(const pg_result* r, std::string_view context) const {
  std::string what(context);
  if (!what.empty()) what += ": ";
  // With no result or a broken connection, the cause is the connection's own and is reported as a
  // data-service error; otherwise SQLSTATE picks the number, and only the primary message is
  // shown.
  if (!r || PQstatus(conn_) == CONNECTION_BAD) {
    what += Trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    Fail(err::kDataService, what);
  }
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  what += Trimmed(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
  Fail(ErrorNumber(state ? state : ""), what);
}

Result Connection::Check(pg_result* r, std::string_view context) const {
  // Wrapping first means the result is freed even when FailResult throws.
  Result result(r);
  const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
    FailResult(r, context);
  return result;
}

Result Connection::Await(bool sent, std::string_view context) {
  if (!sent) FailResult(nullptr, context);
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs_);
  bool cancelled = false;
  Result kept;
  for (;;) {
    while (PQisBusy(conn_)) {
      // ms is the poll timeout: -1 waits indefinitely when no limit is set, and 0 means the
      // deadline has passed.
      int ms = -1;
      if (waitMs_ > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        ms = static_cast<int>(std::max<long long>(0, left));
      }
      pollfd p{PQsocket(conn_), POLLIN, 0};
      // Once the deadline has passed, the poll is skipped and counted as a timeout; an interrupted
      // poll is retried.
      const int ready = ms == 0 ? 0 : ::poll(&p, 1, ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        // The first timeout sends a cancel request and allows two seconds more. A second timeout
        // sets gaveUp_, which makes Lost true so the next ReconnectIfLost reopens the session.
        if (!cancelled) {
          // Ask the server to stop, and give it a moment to say so.
          cancelled = true;
          if (PGcancel* cancel = PQgetCancel(conn_)) {
            char ignored[256];
            PQcancel(cancel, ignored, sizeof ignored);
            PQfreeCancel(cancel);
          }
          deadline = Clock::now() + std::chrono::seconds(2);
          continue;
        }
        gaveUp_ = true;
        std::string what(context);
        if (!what.empty()) what += ": ";
        Fail(err::kDataService, what + "the server did not answer in time; the catalogue cannot "
                                       "be read now (try again later, or ask for the server to "
                                       "be looked at)");
      }
      // When the connection breaks, kept stays empty or the loop ends, and the failure is reported
      // from the connection's state below.
      if (ready < 0 || !PQconsumeInput(conn_)) break; // the connection broke: said below
    }
    // libpq needs every result drained until PQgetResult gives null before the next command can be
    // sent.
    pg_result* r = PQgetResult(conn_);
    if (!r) break;
    const auto failed = [](const pg_result* x) {
      const ExecStatusType status = PQresultStatus(x);
      return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
    };
    // The first failed result is kept and later ones are discarded; otherwise the last result
    // wins, so in a multi-statement text a later success never hides an error.
    if (kept.Handle() && failed(kept.Handle()))
      PQclear(r);
    else
      kept = Result(r);
    if (PQstatus(conn_) == CONNECTION_BAD) break;
  }
  if (!kept.Handle()) FailResult(nullptr, context);
  return Check(kept.Release(), context);
}

// The simple-query path accepts several statements separated by semicolons, so ReconnectIfLost's
// set-up text may hold more than one.
void Connection::Exec(std::string_view sql) {
  Await(PQsendQuery(conn_, std::string(sql).c_str()) == 1, {});
}

namespace {

// Each entry points into a Param's string, so params must outlive the call; an absent Param
// becomes nullptr, which libpq sends as NULL.
struct ParamArrays {
  std::vector<const char*> values;
  explicit ParamArrays(const std::vector<Param>& params) {
    values.reserve(params.size());
    for (const Param& p : params)
      values.push_back(p ? p->c_str() : nullptr);
  }
  int Count() const { return static_cast<int>(values.size()); }
};

} // namespace

Result Connection::Exec(std::string_view sql, const std::vector<Param>& params,
                        std::string_view context) {
  ParamArrays a(params);
  // No types are passed, so the server infers each parameter's type; parameters and results travel
  // as text.
  return Await(PQsendQueryParams(conn_, std::string(sql).c_str(), a.Count(), nullptr,
                                 a.values.data(), nullptr, nullptr, 0) == 1,
               context);
}

void Connection::Prepare(std::string_view sql, std::string_view context) {
  // The unnamed statement is used, so each Prepare replaces the last, and DescribePrepared and
  // ExecPrepared act on the most recent one.
  Await(PQsendPrepare(conn_, "", std::string(sql).c_str(), 0, nullptr) == 1, context);
}

Result Connection::DescribePrepared(std::string_view context) {
  return Await(PQsendDescribePrepared(conn_, "") == 1, context);
}

Result Connection::ExecPrepared(const std::vector<Param>& params, std::string_view context) {
  ParamArrays a(params);
  return Await(PQsendQueryPrepared(conn_, "", a.Count(), a.values.data(), nullptr, nullptr, 0) == 1,
               context);
}

bool Connection::Lost() const { return gaveUp_ || PQstatus(conn_) == CONNECTION_BAD; }

void Connection::ReconnectIfLost(std::string_view setUp) {
  if (!Lost()) return;
  // PQreset closes the connection and reopens it with the same parameters. Session settings are
  // lost, so SetUp and the caller's set-up text run again.
  gaveUp_ = false;
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK)
    Fail(err::kDataService, "the connection was lost and cannot be made again: " +
                                std::string(Trimmed(PQerrorMessage(conn_))));
  SetUp();
  if (!setUp.empty()) Exec(setUp);
}

namespace {

enum class Kind { Boolean, Int2, Int4, Int8, Real, Text };

Kind KindOf(Oid type) {
  switch (type) {
  case kBoolOid:
    return Kind::Boolean;
  case kInt2Oid:
    return Kind::Int2;
  case kInt4Oid:
    return Kind::Int4;
  case kInt8Oid:
    return Kind::Int8;
  case kFloat4Oid:
  case kFloat8Oid:
  case kNumericOid:
    return Kind::Real;
  default:
    return Kind::Text;
  }
}

long long ParseInteger(std::string_view s) {
  long long n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

// The number an untyped column's text holds, if it is one a loader wrote.
std::optional<double> UntypedNumber(std::string_view s) {
  // Sixteen or more characters are taken for an enciphered field, which could otherwise read as a
  // number; shorter texts such as "42" or "2.5e3" give 42 and 2500.
  if (s.size() >= 16) return std::nullopt; // enciphered
  const std::optional<double> n = text::ParseCNumber(s);
  return n && std::isfinite(*n) ? n : std::nullopt;
}

} // namespace

RecordsetPtr ReadRecordset(const Result& result, std::span<const int> untyped) {
  pg_result* r = result.Handle();
  const int rows = result.Rows(), columns = result.Columns();

  std::vector<Kind> kinds;
  std::vector<long> longest(static_cast<size_t>(columns), 0);
  std::vector<bool> wide(static_cast<size_t>(columns), false); // an int8 beyond 32 bits
  // Of an untyped column: whether it holds numbers, and texts.
  std::vector<bool> numbers(static_cast<size_t>(columns), false),
      texts(static_cast<size_t>(columns), false), readNumbers(static_cast<size_t>(columns), false);
  // First pass, per column: the libpq kind, the longest text in bytes, whether an int8 leaves the
  // 32-bit range, and, for untyped columns, whether numbers and non-numbers occur.
  for (int c = 0; c < columns; ++c) {
    kinds.push_back(KindOf(PQftype(r, c)));
    const bool loose =
        kinds.back() == Kind::Text && std::find(untyped.begin(), untyped.end(), c) != untyped.end();
    for (int row = 0; row < rows; ++row) {
      if (PQgetisnull(r, row, c)) continue;
      const long length = PQgetlength(r, row, c);
      if (loose && UntypedNumber({PQgetvalue(r, row, c), static_cast<size_t>(length)})) {
        numbers[static_cast<size_t>(c)] = true;
        continue;
      }
      texts[static_cast<size_t>(c)] = true;
      if (kinds.back() == Kind::Text)
        longest[static_cast<size_t>(c)] = std::max(longest[static_cast<size_t>(c)], length);
      if (kinds.back() == Kind::Int8) {
        const long long n = ParseInteger(PQgetvalue(r, row, c));
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
          wide[static_cast<size_t>(c)] = true;
      }
    }
  }

  auto rs = std::make_shared<Recordset>();
  std::unordered_set<std::string> names;
  std::vector<DataType> types;
  for (int c = 0; c < columns; ++c) {
    const size_t i = static_cast<size_t>(c);
    std::string name = PQfname(r, c);
    if (name.empty() || name == "?column?") name = "Expr" + std::to_string(c + 1);
    std::string unique = name;
    // Names are made unique ignoring case: a second "id" becomes "id_2" and a third "id_3".
    for (int n = 2; !names.insert(text::UCase(unique)).second; ++n)
      unique = name + "_" + std::to_string(n);
    DataType type = DataType::VarWChar;
    switch (kinds[i]) {
    case Kind::Boolean:
      type = DataType::Boolean;
      break;
    case Kind::Int2:
      type = DataType::SmallInt;
      break;
    case Kind::Int4:
      type = DataType::Integer;
      break;
    case Kind::Int8:
      type = wide[i] ? DataType::Double : DataType::Integer;
      break;
    case Kind::Real:
      type = DataType::Double;
      break;
    case Kind::Text:
      // An untyped column holding only numbers becomes Double, and one mixing numbers with other
      // text becomes Variant, so "12" and "abc" read as 12.0 and "abc". readNumbers makes the
      // second pass parse each cell.
      if (numbers[i]) type = texts[i] ? DataType::Variant : DataType::Double;
      readNumbers[i] = numbers[i];
      break;
    }
    types.push_back(type);
    // Only VarWChar fields get a defined size: the longest value's length in bytes from the first
    // pass.
    rs->Fields().Append(unique, type, type == DataType::VarWChar ? longest[i] : 0);
  }

  rs->Open();
  for (int row = 0; row < rows; ++row) {
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(r, row, c)) {
        values.emplace_back();
        continue;
      }
      const std::string_view s(PQgetvalue(r, row, c), static_cast<size_t>(PQgetlength(r, row, c)));
      if (readNumbers[static_cast<size_t>(c)]) {
        if (const std::optional<double> n = UntypedNumber(s))
          values.emplace_back(*n);
        else
          values.emplace_back(s);
        continue;
      }
      switch (types[static_cast<size_t>(c)]) {
      case DataType::Boolean:
        values.emplace_back(s == "t");
        break;
      case DataType::SmallInt:
        values.emplace_back(static_cast<int16_t>(ParseInteger(s)));
        break;
      case DataType::Integer:
        // An int8 column reaches this case only when every value fitted in 32 bits in the first
        // pass.
        values.emplace_back(static_cast<int32_t>(ParseInteger(s)));
        break;
      case DataType::Double:
        // The server writes real numbers with "." ("2.75", "1e-07", "NaN",
        // "-Infinity") whatever the client's locale.
        values.emplace_back(text::ParseCNumber(s).value_or(0.0));
        break;
      default:
        values.emplace_back(s);
        break;
      }
    }
    rs->AppendLoaded(std::move(values));
  }
  rs->MoveFirst();
  return rs;
}

} // namespace belvane::data::postgres
