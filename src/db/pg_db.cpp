#include "db/pg_db.hpp"

#include "db/db_error.hpp"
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
    : conninfo_(std::move(conninfo)), label_(std::move(label)), source_(std::move(source)),
      timeouts_(timeouts) {
  Connect();
  try {
    SetUp();
  } catch (...) {
    Abandon();
    throw;
  }
}

// Connects, with every wait on the network bounded: the connection string's
// own connect_timeout (or PGCONNECT_TIMEOUT), keepalives and TCP user
// timeout come first, ours apply where it gives none (libpq keeps the last
// value of a keyword, and the connection string is expanded last).
void Connection::Connect() {
  const std::string connectTimeout = std::to_string(timeouts_.connectSeconds);
  std::vector<const char*> keywords, values;
  if (timeouts_.connectSeconds > 0 && !std::getenv("PGCONNECT_TIMEOUT")) {
    keywords.push_back("connect_timeout");
    values.push_back(connectTimeout.c_str());
  }
  for (const auto& [keyword, value] : {std::pair{"keepalives", "1"},
                                       {"keepalives_idle", "15"},
                                       {"keepalives_interval", "5"},
                                       {"keepalives_count", "3"},
                                       {"tcp_user_timeout", "20000"}}) {
    keywords.push_back(keyword);
    values.push_back(value);
  }
  keywords.push_back("dbname");
  values.push_back(conninfo_.c_str());
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (!conn_) throw Error(err::kDataService, label_ + " database: out of memory", source_);
  gaveUp_ = false;
  where_.clear();
  where_ = Where();
  if (PQstatus(conn_) != CONNECTION_OK) {
    lostDetail_ = Trimmed(PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw Error(err::kDataService, label_ + " " + where_ + ": cannot connect: " + lostDetail_,
                source_);
  }
  // Notices ("table ... does not exist, skipping") are of no interest to a
  // user; libpq would print them on standard error.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  // Nothing sent blocks: Await flushes within its bound.
  PQsetnonblocking(conn_, 1);
  // The set-up's own statements are small: a server that does not answer
  // them within the connect timeout is stalled.
  waitMs_ = timeouts_.connectSeconds > 0 ? timeouts_.connectSeconds * 1000 + timeouts_.graceMs : 0;
}

// The schema and the limits of a new session. A limit already set (by the
// connection string, PGOPTIONS or the server) is kept.
void Connection::SetUp() {
  if (schema_.empty()) {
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
  // Each limit in the setting's own unit; 0 leaves the server's alone. The
  // server's keepalives read 0 on a Unix socket and are ignored there.
  const int keepalive = timeouts_.serverKeepaliveSeconds;
  const std::pair<const char*, long long> wanted[] = {
      {"statement_timeout", timeouts_.statementMs},
      {"lock_timeout", timeouts_.lockMs},
      {"idle_in_transaction_session_timeout", timeouts_.idleInTransactionMs},
      {"tcp_keepalives_idle", keepalive},
      {"tcp_keepalives_interval", keepalive > 0 ? std::max(1, keepalive / 3) : 0},
      {"tcp_keepalives_count", keepalive > 0 ? 3 : 0},
      {"tcp_user_timeout", keepalive * 1000LL}};
  Result current = Exec("SELECT name, setting FROM pg_catalog.pg_settings WHERE name = ANY("
                        "$1::pg_catalog.text[])",
                        {"{statement_timeout,lock_timeout,idle_in_transaction_session_timeout,"
                         "tcp_keepalives_idle,tcp_keepalives_interval,tcp_keepalives_count,"
                         "tcp_user_timeout}"});
  long long statementMs = 0;
  std::string sets;
  std::vector<Param> params;
  for (const auto& [name, value] : wanted) {
    long long now = -1;
    for (int row = 0; row < current.Rows(); ++row)
      if (current.Text(row, 0) == name) now = ParseLimit(PQgetvalue(current.Handle(), row, 1));
    if (now == 0 && value > 0) {
      params.emplace_back(name);
      params.emplace_back(std::to_string(value));
      sets += std::string(sets.empty() ? "SELECT " : ", ") + "pg_catalog.set_config($" +
              std::to_string(params.size() - 1) + ", $" + std::to_string(params.size()) +
              ", false)";
      now = value;
    }
    if (std::string_view(name) == "statement_timeout") statementMs = now;
  }
  if (!sets.empty()) Exec(sets, params);
  // Past the server's own limit, and a grace for the answer to come back,
  // the server is taken for stalled.
  waitMs_ = statementMs > 0
                ? static_cast<int>(std::min<long long>(statementMs + timeouts_.graceMs, 3600000))
                : 0;
}

Connection::~Connection() { Abandon(); }

void Connection::Abandon() noexcept {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

std::string Connection::Where() const {
  if (!conn_ || !where_.empty()) return where_;
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  std::string where = "database \"" + text(PQdb(conn_)) + "\"";
  const std::string host = text(PQhost(conn_)), port = text(PQport(conn_));
  if (!host.empty() || !port.empty()) where += " on " + host + (port.empty() ? "" : ":" + port);
  return where;
}

void Connection::Fail(long number, std::string_view what) const {
  throw Error(number, label_ + " " + Where() + ": " + std::string(what), source_);
}

void Connection::FailResult(const pg_result* r, std::string_view context) {
  std::string what(context);
  if (!what.empty()) what += ": ";
  lastState_.clear();
  if (!r || PQstatus(conn_) == CONNECTION_BAD) {
    lostDetail_ = Trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (!conn_) lostDetail_ = "the connection was closed";
    Fail(err::kDataService, what + lostDetail_);
  }
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  lastState_ = state ? state : "";
  what += Trimmed(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
  Fail(ErrorNumber(lastState_), what);
}

Result Connection::Check(pg_result* r, std::string_view context) {
  Result result(r);
  const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
    FailResult(r, context);
  return result;
}

void Connection::GiveUp(std::string_view context) {
  // Nobody waits for the server to cancel: the connection is closed, so the
  // server ends the session (and rolls back its transaction) once it sees
  // the close, its statement timeout or its keepalives fail.
  Abandon();
  gaveUp_ = true;
  lostDetail_ = "no answer within " + std::to_string((waitMs_ + 999) / 1000) + " s";
  std::string what(context);
  if (!what.empty()) what += ": ";
  Fail(err::kDataService, what + "the server did not answer in time; the catalogue cannot "
                                 "be read now (try again later, or ask for the server to "
                                 "be looked at)");
}

Result Connection::Await(bool sent, std::string_view context) {
  lastState_.clear();
  if (!sent) FailResult(nullptr, context);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs_);
  // Waits for the socket to be ready for `events`; 0 when the time is up.
  const auto wait = [&](short events) -> short {
    for (;;) {
      int ms = -1;
      if (waitMs_ > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return 0;
        ms = static_cast<int>(left);
      }
      pollfd p{PQsocket(conn_), events, 0};
      const int ready = ::poll(&p, 1, ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return POLLERR;
      if (ready > 0) return p.revents;
      if (waitMs_ > 0 && Clock::now() >= deadline) return 0;
    }
  };
  // What did not fit the socket's buffer goes as the server takes it.
  for (int flushed; (flushed = PQflush(conn_)) != 0;) {
    if (flushed < 0) FailResult(nullptr, context);
    const short ready = wait(POLLIN | POLLOUT);
    if (!ready) GiveUp(context);
    if ((ready & POLLIN) && !PQconsumeInput(conn_)) FailResult(nullptr, context);
  }
  Result kept;
  for (;;) {
    while (PQisBusy(conn_)) {
      if (!wait(POLLIN)) GiveUp(context);
      if (!PQconsumeInput(conn_)) break; // the connection broke: said below
    }
    pg_result* r = PQgetResult(conn_);
    if (!r) break;
    const auto failed = [](const pg_result* x) {
      const ExecStatusType status = PQresultStatus(x);
      return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
    };
    if (kept.Handle() && failed(kept.Handle()))
      PQclear(r);
    else
      kept = Result(r);
    if (PQstatus(conn_) == CONNECTION_BAD) break;
  }
  if (!kept.Handle()) FailResult(nullptr, context);
  return Check(kept.Release(), context);
}

void Connection::Exec(std::string_view sql) {
  Await(conn_ && PQsendQuery(conn_, std::string(sql).c_str()) == 1, {});
}

namespace {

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
  return Await(conn_ && PQsendQueryParams(conn_, std::string(sql).c_str(), a.Count(), nullptr,
                                          a.values.data(), nullptr, nullptr, 0) == 1,
               context);
}

void Connection::Prepare(std::string_view sql, std::string_view context) {
  Await(conn_ && PQsendPrepare(conn_, "", std::string(sql).c_str(), 0, nullptr) == 1, context);
}

Result Connection::DescribePrepared(std::string_view context) {
  return Await(conn_ && PQsendDescribePrepared(conn_, "") == 1, context);
}

Result Connection::ExecPrepared(const std::vector<Param>& params, std::string_view context) {
  ParamArrays a(params);
  return Await(
      conn_ && PQsendQueryPrepared(conn_, "", a.Count(), a.values.data(), nullptr, nullptr, 0) == 1,
      context);
}

bool Connection::Lost() const { return !conn_ || PQstatus(conn_) == CONNECTION_BAD; }

void Connection::Probe() {
  // A server that ends a session says so and closes it; reading that (and
  // the end of the stream after it) marks the connection bad.
  for (int reads = 0; reads < 4 && !Lost(); ++reads) {
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    if (!PQconsumeInput(conn_)) lostDetail_ = Trimmed(PQerrorMessage(conn_));
    while (!Lost() && !PQisBusy(conn_))
      if (pg_result* r = PQgetResult(conn_))
        PQclear(r);
      else
        break;
  }
}

std::vector<std::string> Connection::TakeNotifications(std::string_view channel) {
  std::vector<std::string> out;
  if (!conn_) return out;
  Probe(); // reads what waits; a session the server ended shows as lost
  if (Lost()) return out;
  const int self = PQbackendPID(conn_);
  while (PGnotify* n = PQnotifies(conn_)) {
    if (n->be_pid != self && channel == n->relname) out.emplace_back(n->extra);
    PQfreemem(n);
  }
  return out;
}

bool Connection::ReconnectIfLost(std::string_view setUp) {
  Probe();
  if (!Lost()) return false;
  Abandon();
  try {
    Connect();
  } catch (const Error&) {
    Fail(err::kDataService, "the connection was lost and cannot be made again: " + lostDetail_);
  }
  SetUp();
  if (!setUp.empty()) Exec(setUp);
  return true;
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
      if (numbers[i]) type = texts[i] ? DataType::Variant : DataType::Double;
      readNumbers[i] = numbers[i];
      break;
    }
    types.push_back(type);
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
