// The quote history at the sizes a busy quote reaches, on an SQLite file,
// each against a baseline in the same run:
//
//   HistoryGrowthPerSave  saves of a 60-line quote, each changing one
//              line's hours (the editor's load, the change, the save): how
//              many bytes the database's pages in use grow per save, full
//              copies now and then included. Baseline: the same line stored
//              once more in the quote's items with no history at all (one
//              line's worth), so the ratio says how many lines' worth a save
//              of one changed line costs; a history that copied every line
//              would cost the quote's 60.
//   HistoryFirstPage      the first page (50 versions) of a quote's history
//              after 5,000 such saves: the median read in the thread's
//              processor time (on a server, the wall clock's); also
//              the whole history at once, and the lines of the newest and
//              of the oldest version, for comparison.
//
// The 5,000 versions are made by the store's own saves once per program run
// (about twenty seconds) in a folder under /tmp that is removed at the end.
// With BELVANE_BENCH_PG set to a PostgreSQL location (e.g. the test
// cluster's, postgresql:///catalogue?host=/tmp/...&port=...&user=postgres)
// the same run on that server follows, in schemas of its own dropped at the
// end; there the growth is that of the history tables with their indexes
// (an updated item leaves its old row behind until vacuumed, history or
// not), and the baseline that of the items table per line stored.

#include "db/pg_db.hpp"
#include "quotes/quote_store.hpp"

#include "bench_util.hpp"
#include "goals.hpp"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace belvane;
using namespace belvane::data;

namespace {

constexpr int kLines = 60;
constexpr int kVersions = 5000;
constexpr int kSaves = 1200; // five full copies' worth at 60 lines

const char* const kItemColumns = "DELITEM, tag, qtnno, subquote, itemno, script, Category, "
                                 "rrhour, rahour, pthour, report_on, blend, allow_tick, Rev, "
                                 "rr_rate2, partno, side, mark, qty, unitcost, rowversion";

// Where a benchmark's databases are made, and how their size is read.
class Backend {
public:
  virtual ~Backend() = default;
  virtual std::string NewLocation() = 0;
  // The bytes that saves grow: every page in use (SQLite), or the history
  // tables' (PostgreSQL).
  virtual double HistoryBytes(const std::string& location) = 0;
  // The bytes the quote's items take.
  virtual double ItemBytes(const std::string& location) = 0;
  // Runs one statement outside the store.
  virtual void Run(const std::string& location, const std::string& sql) = 0;
  // A server does the reading in a process of its own: reads are timed on
  // the wall clock there, on the thread's processor clock here.
  virtual bool Server() const { return false; }
};

long Pragma(sqlite3* db, const char* name) {
  long value = 0;
  sqlite3_exec(
      db, (std::string("PRAGMA ") + name).c_str(),
      [](void* out, int, char** v, char**) {
        *static_cast<long*>(out) = v[0] ? std::atol(v[0]) : 0;
        return 0;
      },
      &value, nullptr);
  return value;
}

// SQLite files in a folder removed when the program ends.
class SqliteFiles final : public Backend {
public:
  SqliteFiles() {
    char name[] = "/tmp/belvane-bench-quotes-XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~SqliteFiles() override {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string NewLocation() override { return path_ + "/q" + std::to_string(++count_) + ".db"; }
  // The file's pages in use, once its write-ahead log is written back.
  double HistoryBytes(const std::string& path) override {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    const double bytes =
        static_cast<double>(Pragma(db, "page_count") - Pragma(db, "freelist_count")) *
        static_cast<double>(Pragma(db, "page_size"));
    sqlite3_close(db);
    return bytes;
  }
  double ItemBytes(const std::string& path) override { return HistoryBytes(path); }
  void Run(const std::string& path, const std::string& sql) override {
    sqlite3*& db = open_[path];
    if (!db) sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  void Close() {
    for (auto& [path, db] : open_)
      sqlite3_close(db);
    open_.clear();
  }

private:
  std::string path_;
  int count_ = 0;
  std::map<std::string, sqlite3*> open_;
};

// Schemas of a PostgreSQL database, dropped when the program ends.
class PostgresSchemas final : public Backend {
public:
  explicit PostgresSchemas(std::string uri) : uri_(std::move(uri)) {}
  ~PostgresSchemas() override {
    try {
      for (const std::string& schema : schemas_)
        data::postgres::Connection(uri_).Exec("DROP SCHEMA " + schema + " CASCADE");
    } catch (...) {
    }
  }
  std::string NewLocation() override {
    const std::string schema =
        "bench_" + std::to_string(getpid()) + "_" + std::to_string(schemas_.size() + 1);
    data::postgres::Connection(uri_).Exec("CREATE SCHEMA " + schema);
    schemas_.push_back(schema);
    return uri_ + (uri_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
           schema;
  }
  double HistoryBytes(const std::string& location) override {
    return Size(location, "'quote_saves', 'quote_item_history', 'quote_header_history'");
  }
  double ItemBytes(const std::string& location) override { return Size(location, "'quote_items'"); }
  void Run(const std::string& location, const std::string& sql) override {
    Connection(location).Exec(sql);
  }
  bool Server() const override { return true; }

private:
  data::postgres::Connection& Connection(const std::string& location) {
    auto& c = open_[location];
    if (!c) c = std::make_unique<data::postgres::Connection>(location);
    return *c;
  }
  double Size(const std::string& location, const std::string& tables) {
    const auto result = Connection(location).Exec(
        "SELECT COALESCE(SUM(pg_total_relation_size(c.oid)), 0) FROM pg_class c JOIN "
        "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
        "c.relname IN (" +
            tables + ")",
        {});
    return std::atof(PQgetvalue(result.Handle(), 0, 0));
  }
  std::string uri_;
  std::vector<std::string> schemas_;
  std::map<std::string, std::unique_ptr<data::postgres::Connection>> open_;
};

// Quote Q1: three labour lines in four, a part in the fourth, as the
// editors write them.
void MakeQuote(QuoteStore& store, int lines) {
  QuoteHeader h;
  h.qtnno = "Q1";
  h.vehicle = "2019 Ford Ranger XLT Dual Cab Ute";
  h.rrRate = 95;
  store.SaveQuote(h);
  auto rs = store.LoadItems("Q1", ItemKind::All);
  for (int i = 0; i < lines; ++i) {
    const bool part = i % 4 == 3;
    rs->AddNew();
    rs->Collect("DELITEM", Value(false));
    rs->Collect("tag", Value("1"));
    rs->Collect("qtnno", Value("Q1"));
    rs->Collect("subquote", Value("0"));
    rs->Collect("itemno", Value(std::to_string(1000 + 10 * i)));
    rs->Collect("script", Value(part ? "Headlamp assembly, left" : "Front bumper bar R&I"));
    rs->Collect("Category", Value(part ? "PRT" : "R&R"));
    rs->Collect("rrhour", Value(part ? 0.0 : 1.5));
    rs->Collect("allow_tick", Value("7"));
    if (part) {
      rs->Collect("partno", Value("AB39-13W030-AC"));
      rs->Collect("qty", Value(1.0));
      rs->Collect("unitcost", Value(412.35));
    }
  }
  store.SaveItems("Q1", *rs);
}

// The estimator opens the quote, changes one line's hours and saves.
void ChangeOneLine(QuoteStore& store, int n) {
  auto rs = store.LoadItems("Q1", ItemKind::All);
  rs->MoveToStored(static_cast<size_t>(n) % rs->StoredCount());
  rs->Collect("rrhour", Value(1.5 + 0.25 * (n % 17 + 1)));
  store.SaveItems("Q1", *rs);
}

void BM_HistoryGrowthPerSave(benchmark::State& state, Backend* db) {
  const std::string location = db->NewLocation();
  QuoteStore store(location);
  MakeQuote(store, static_cast<int>(state.range(0)));
  const double before = db->HistoryBytes(location);
  int n = 0;
  for (auto _ : state)
    ChangeOneLine(store, n++);
  state.counters["bytes_per_save"] = (db->HistoryBytes(location) - before) / n;
}

void BM_LineStoredBaseline(benchmark::State& state, Backend* db) {
  const std::string location = db->NewLocation();
  {
    QuoteStore store(location);
    MakeQuote(store, static_cast<int>(state.range(0)));
  }
  const double before = db->ItemBytes(location);
  const std::string copy = std::string("INSERT INTO quote_items (") + kItemColumns + ") SELECT " +
                           kItemColumns +
                           " FROM quote_items WHERE ITEMID = (SELECT MIN(ITEMID) FROM quote_items)";
  int n = 0;
  for (auto _ : state) {
    db->Run(location, copy);
    ++n;
  }
  state.counters["bytes_per_line"] = (db->ItemBytes(location) - before) / n;
}

// The quote after `kVersions` saves of one changed line each, made once.
const std::string& LongHistory(Backend* db) {
  static std::map<Backend*, std::string> made;
  auto [it, fresh] = made.emplace(db, std::string());
  if (fresh) {
    it->second = db->NewLocation();
    QuoteStore store(it->second);
    MakeQuote(store, kLines);
    for (int n = 1; n < kVersions; ++n)
      ChangeOneLine(store, n);
  }
  return it->second;
}

template <class Clock, class Read> double Time(Read& read, QuoteStore& store) {
  const auto from = Clock::now();
  benchmark::DoNotOptimize(read(store));
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Each read timed; the counter "ms" is the median read, which the
// neighbours of a shared machine (a server process waiting its turn for a
// processor) disturb least.
template <class Read> void TimeReads(benchmark::State& state, Backend* db, Read read) {
  QuoteStore store(LongHistory(db));
  std::vector<double> took;
  for (auto _ : state) {
    took.push_back(db->Server() ? Time<bench::WallClock>(read, store)
                                : Time<bench::ThreadClock>(read, store));
    state.SetIterationTime(took.back());
  }
  std::nth_element(took.begin(), took.begin() + static_cast<long>(took.size() / 2), took.end());
  state.counters["ms"] = took.empty() ? 0 : took[took.size() / 2] * 1e3;
}

using Read = std::function<size_t(QuoteStore&)>;
const std::vector<std::pair<const char*, Read>> kReads{
    {"BM_HistoryFirstPage", [](QuoteStore& s) { return s.History("Q1", {.count = 50}).size(); }},
    {"BM_HistoryWhole", [](QuoteStore& s) { return s.History("Q1").size(); }},
    {"BM_NewestVersionItems",
     [](QuoteStore& s) { return s.VersionItems("Q1", kVersions)->StoredCount(); }},
    {"BM_OldestVersionItems", [](QuoteStore& s) { return s.VersionItems("Q1", 1)->StoredCount(); }},
};

// The benchmarks and goals of one backend; `suffix` tells its names apart.
void Register(Backend* db, const std::string& suffix, const std::string& where) {
  using bench::Measure;
  // A fixed count of saves: the growth is a count of pages, read once.
  benchmark::RegisterBenchmark(("BM_HistoryGrowthPerSave" + suffix).c_str(),
                               BM_HistoryGrowthPerSave, db)
      ->Arg(kLines)
      ->Iterations(kSaves)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("BM_LineStoredBaseline" + suffix).c_str(), BM_LineStoredBaseline,
                               db)
      ->Arg(kLines)
      ->Iterations(kSaves)
      ->Unit(benchmark::kMicrosecond);
  for (const auto& [name, read] : kReads)
    benchmark::RegisterBenchmark(
        (name + suffix).c_str(),
        [db, r = read](benchmark::State& state) { TimeReads(state, db, r); })
        ->Arg(kVersions)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  const std::string lines = "/" + std::to_string(kLines),
                    versions = "/" + std::to_string(kVersions);
  bench::AddRatioGoal("History growth per save of one changed line, 60-line quote (bytes" + where +
                          ")",
                      Measure{"BM_HistoryGrowthPerSave" + suffix + lines, "bytes_per_save", ""},
                      Measure{"BM_LineStoredBaseline" + suffix + lines, "bytes_per_line",
                              "one line stored, no history"},
                      4.0);
  bench::AddValueGoal("History() first page (50 versions) of 5,000, ms" + where,
                      Measure{"BM_HistoryFirstPage" + suffix + versions + "/manual_time", "ms", ""},
                      5.0, bench::Limit::AtMost, "ms");
}

} // namespace

int main(int argc, char** argv) {
  SqliteFiles files;
  Register(&files, "", "");
  std::unique_ptr<PostgresSchemas> server;
  if (const char* pg = std::getenv("BELVANE_BENCH_PG"); pg && *pg) { // a postgresql:// URI
    server = std::make_unique<PostgresSchemas>(pg);
    Register(server.get(), "_Postgres", ", PostgreSQL");
  }
  const int status = bench::RunWithGoals(argc, argv);
  files.Close();
  return status;
}
