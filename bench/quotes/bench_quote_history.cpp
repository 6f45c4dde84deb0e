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
//              after 5,000 such saves, in the thread's processor time; also
//              the whole history at once, and the lines of the newest and
//              of the oldest version, for comparison.
//
// The 5,000 versions are made by the store's own saves once per program run
// (about ten seconds) in a folder under /tmp that is removed at the end.

#include "quotes/quote_store.hpp"

#include "bench_util.hpp"
#include "goals.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

using namespace belvane;
using namespace belvane::data;

namespace {

constexpr int kLines = 60;
constexpr int kVersions = 5000;
constexpr int kSaves = 1200; // five full copies' worth at 60 lines

// A folder of the run's databases, removed when the program ends.
class Folder {
public:
  Folder() {
    char name[] = "/tmp/belvane-bench-quotes-XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string New(const std::string& name) {
    const std::string file = path_ + "/" + name + "-" + std::to_string(++count_) + ".db";
    return file;
  }

private:
  std::string path_;
  int count_ = 0;
};

Folder& Files() {
  static Folder folder;
  return folder;
}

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

// The bytes of the file's pages in use, once its write-ahead log is written
// back into it.
double UsedBytes(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  const double bytes =
      static_cast<double>(Pragma(db, "page_count") - Pragma(db, "freelist_count")) *
      static_cast<double>(Pragma(db, "page_size"));
  sqlite3_close(db);
  return bytes;
}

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

void BM_HistoryGrowthPerSave(benchmark::State& state) {
  const std::string path = Files().New("growth");
  QuoteStore store(path);
  MakeQuote(store, static_cast<int>(state.range(0)));
  const double before = UsedBytes(path);
  int n = 0;
  for (auto _ : state)
    ChangeOneLine(store, n++);
  state.counters["bytes_per_save"] = (UsedBytes(path) - before) / static_cast<double>(n);
}

void BM_LineStoredBaseline(benchmark::State& state) {
  const std::string path = Files().New("lines");
  {
    QuoteStore store(path);
    MakeQuote(store, static_cast<int>(state.range(0)));
  }
  const double before = UsedBytes(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string columns = "DELITEM, tag, qtnno, subquote, itemno, script, Category, rrhour, "
                              "rahour, pthour, report_on, blend, allow_tick, Rev, rr_rate2, "
                              "partno, side, mark, qty, unitcost, rowversion";
  const std::string copy = "INSERT INTO quote_items (" + columns + ") SELECT " + columns +
                           " FROM quote_items WHERE ITEMID = (SELECT MIN(ITEMID) FROM quote_items)";
  long n = 0;
  for (auto _ : state) {
    sqlite3_exec(db, copy.c_str(), nullptr, nullptr, nullptr);
    ++n;
  }
  sqlite3_close(db);
  state.counters["bytes_per_line"] = (UsedBytes(path) - before) / static_cast<double>(n);
}

// The quote after `kVersions` saves of one changed line each.
const std::string& LongHistory() {
  static const std::string path = [] {
    std::string file = Files().New("history");
    QuoteStore store(file);
    MakeQuote(store, kLines);
    for (int n = 1; n < kVersions; ++n)
      ChangeOneLine(store, n);
    return file;
  }();
  return path;
}

template <class Read> void TimeReads(benchmark::State& state, Read read) {
  QuoteStore store(LongHistory());
  double seconds = 0;
  for (auto _ : state) {
    const auto from = bench::ThreadClock::now();
    benchmark::DoNotOptimize(read(store));
    const double took = bench::Seconds(from, bench::ThreadClock::now());
    state.SetIterationTime(took);
    seconds += took;
  }
  state.counters["ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
}

void BM_HistoryFirstPage(benchmark::State& state) {
  TimeReads(state, [](QuoteStore& s) { return s.History("Q1", {.count = 50}).size(); });
}
void BM_HistoryWhole(benchmark::State& state) {
  TimeReads(state, [](QuoteStore& s) { return s.History("Q1").size(); });
}
void BM_NewestVersionItems(benchmark::State& state) {
  TimeReads(state, [](QuoteStore& s) { return s.VersionItems("Q1", kVersions)->StoredCount(); });
}
void BM_OldestVersionItems(benchmark::State& state) {
  TimeReads(state, [](QuoteStore& s) { return s.VersionItems("Q1", 1)->StoredCount(); });
}

} // namespace

int main(int argc, char** argv) {
  using bench::Measure;
  // A fixed count of saves: the growth is a count of pages, read once.
  benchmark::RegisterBenchmark("BM_HistoryGrowthPerSave", BM_HistoryGrowthPerSave)
      ->Arg(kLines)
      ->Iterations(kSaves)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LineStoredBaseline", BM_LineStoredBaseline)
      ->Arg(kLines)
      ->Iterations(kSaves)
      ->Unit(benchmark::kMicrosecond);
  for (auto* b : {
           benchmark::RegisterBenchmark("BM_HistoryFirstPage", BM_HistoryFirstPage),
           benchmark::RegisterBenchmark("BM_HistoryWhole", BM_HistoryWhole),
           benchmark::RegisterBenchmark("BM_NewestVersionItems", BM_NewestVersionItems),
           benchmark::RegisterBenchmark("BM_OldestVersionItems", BM_OldestVersionItems),
       })
    b->Arg(kVersions)->UseManualTime()->Unit(benchmark::kMillisecond);
  const std::string lines = "/" + std::to_string(kLines),
                    versions = "/" + std::to_string(kVersions);
  bench::AddRatioGoal(
      "History growth per save of one changed line, 60-line quote (bytes)",
      Measure{"BM_HistoryGrowthPerSave" + lines, "bytes_per_save", ""},
      Measure{"BM_LineStoredBaseline" + lines, "bytes_per_line", "one line stored, no history"},
      4.0);
  bench::AddValueGoal("History() first page (50 versions) of 5,000, ms",
                      Measure{"BM_HistoryFirstPage" + versions + "/manual_time", "ms", ""}, 5.0,
                      bench::Limit::AtMost, "ms");
  return bench::RunWithGoals(argc, argv);
}
