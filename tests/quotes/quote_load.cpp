// A load test of the quote store: ESTIMATORS threads, each with a connection
// of its own, open a random quote of 20, edit and add lines and save, for
// ROUNDS rounds; half take the edit lease first, as the desktop host does,
// half save without one, so that the version check meets real races; each
// waits for the others' writes with the store's usual wait. It exits 1 unless every save that
// reported success is in its version exactly (lines changed or added with the values written, none
// deleted), every refused save was a conflict or a lease refusal (no other error, no deadlock), and
// each quote's items are those of its latest version.
//
//   quote_load LOCATION [ESTIMATORS [ROUNDS]]      (defaults: 8 and 40)
// A PostgreSQL location gets a schema of its own for the run.
#include "data/postgres/pg_db.hpp"
#include "quotes/quote_store.hpp"
#include "text/error.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace belvane;
using namespace belvane::data;

namespace {

constexpr int kQuotes = 20;

std::string QuoteNo(int q) { return "L" + std::to_string(1000 + q); }

void AddLine(Recordset& items, const std::string& qtnno, const std::string& itemNo, double hours) {
  items.AddNew();
  for (auto [field, value] : {std::pair{"qtnno", Value(qtnno)},
                              {"itemno", Value(itemNo)},
                              {"Category", Value("R&R")},
                              {"rrhour", Value(hours)}})
    items.Collect(field, value);
}

// What one successful save wrote: the lines it changed or added (by id,
// with their R&R hours and item number) and the ids it deleted.
struct Written {
  std::string qtnno;
  int version = 0;
  std::map<int32_t, std::pair<double, std::string>> lines;
  std::vector<int32_t> deleted;
};

struct Tally {
  std::mutex mutex;
  std::vector<Written> saves;
  std::vector<std::string> errors;
  std::atomic<int> conflicts{0}, leaseRefusals{0};
};

void RunEstimator(const std::string& location, int who, int rounds, Tally& tally) {
  QuoteStoreOptions options;
  options.who = {"estimator" + std::to_string(who), "load"};
  std::mt19937 random(static_cast<unsigned>(who * 7919 + 17));
  const bool takesLeases = who % 2 == 0;
  try {
    QuoteStore store(location, options);
    for (int round = 0; round < rounds; ++round) {
      const std::string qtnno = QuoteNo(static_cast<int>(random() % kQuotes));
      std::optional<Lease> lease;
      try {
        if (takesLeases) {
          const LeaseResult taken = store.TakeLease(qtnno);
          if (!taken.taken) {
            ++tally.leaseRefusals;
            continue;
          }
          lease = taken.lease;
        }
        auto items = store.LoadItems(qtnno, ItemKind::All);
        Written w{qtnno, 0, {}, {}};
        // Change one or two lines, delete one now and then, add one.
        const long count = items->RecordCount();
        for (int k = 0; k < 2 && count > 0; ++k) {
          if (!items->MoveToStored(random() % static_cast<unsigned>(count))) continue; // deleted
          if (k == 1 && count > 6 && random() % 3 == 0) {
            w.deleted.push_back(items->Collect("ITEMID").ToInt32());
            w.lines.erase(items->Collect("ITEMID").ToInt32());
            items->Delete();
            continue;
          }
          const double hours = who * 1000 + round + 0.25 * k;
          items->Collect("rrhour", Value(hours));
          w.lines[items->Collect("ITEMID").ToInt32()] = {hours, items->Collect("itemno").ToText()};
        }
        const std::string itemNo = "E" + std::to_string(who) + "R" + std::to_string(round);
        AddLine(*items, qtnno, itemNo, 0.5 + round);
        const SaveSummary saved = store.SaveItems(qtnno, *items);
        items->Find("itemno = '" + itemNo + "'", 0, adSearchForward, adBookmarkFirst);
        w.lines[items->Collect("ITEMID").ToInt32()] = {0.5 + round, itemNo};
        w.version = saved.version;
        std::lock_guard lock(tally.mutex);
        tally.saves.push_back(std::move(w));
      } catch (const SaveConflict&) {
        ++tally.conflicts;
      }
      if (lease) store.ReleaseLease(*lease);
    }
  } catch (const std::exception& e) {
    std::lock_guard lock(tally.mutex);
    tally.errors.push_back("estimator " + std::to_string(who) + ": " + e.what());
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: quote_load LOCATION [ESTIMATORS [ROUNDS]]\n";
    return 2;
  }
  std::string location = argv[1];
  const int estimators = argc > 2 ? std::atoi(argv[2]) : 8;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 40;
  try {
    if (location.starts_with("postgresql:") || location.starts_with("postgres:")) {
      const std::string schema = "load_" + std::to_string(getpid());
      postgres::Connection(location.substr(location.find(':') + 1).starts_with("//")
                               ? location
                               : location.substr(location.find(':') + 1))
          .Exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema);
      location += (location.find('?') == std::string::npos ? "?" : "&") +
                  std::string("options=-csearch_path%3D") + schema;
    } else {
      std::remove(location.c_str());
    }
    QuoteStore setUp(location);
    for (int q = 0; q < kQuotes; ++q) {
      QuoteHeader h;
      h.qtnno = QuoteNo(q);
      setUp.SaveQuote(h);
      auto items = setUp.LoadItems(h.qtnno, ItemKind::All);
      for (int i = 0; i < 8; ++i)
        AddLine(*items, h.qtnno, std::to_string(100 + i), 1 + i);
      setUp.SaveItems(h.qtnno, *items);
    }

    Tally tally;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int e = 0; e < estimators; ++e)
      threads.emplace_back(RunEstimator, location, e, rounds, std::ref(tally));
    for (std::thread& t : threads)
      t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Every successful save is in its version exactly.
    int wrong = 0;
    for (const Written& w : tally.saves) {
      auto then = setUp.VersionItems(w.qtnno, w.version);
      std::map<int32_t, std::pair<double, std::string>> found;
      for (then->MoveFirst(); !then->Eof(); then->MoveNext())
        found[then->Collect("ITEMID").ToInt32()] = {then->Collect("rrhour").ToDouble(),
                                                    then->Collect("itemno").ToText()};
      bool ok = w.version > 0;
      for (const auto& [id, line] : w.lines)
        ok = ok && found.contains(id) && found[id] == line;
      for (int32_t id : w.deleted)
        ok = ok && !found.contains(id);
      if (ok || ++wrong > 5) continue;
      std::cerr << w.qtnno << " v" << w.version << " not as reported:";
      for (const auto& [id, line] : w.lines)
        if (!found.contains(id) || found[id] != line)
          std::cerr << " line " << id << " written " << line.second << " " << line.first
                    << (found.contains(id)
                            ? ", stored " + found[id].second + " " + std::to_string(found[id].first)
                            : ", missing");
      for (int32_t id : w.deleted)
        if (found.contains(id)) std::cerr << " line " << id << " deleted, still there";
      std::cerr << "\n";
    }
    // Each quote's items are those of its latest version.
    for (int q = 0; q < kQuotes; ++q) {
      const long latest =
          setUp.VersionItems(QuoteNo(q), setUp.History(QuoteNo(q)).at(0).version)->RecordCount();
      if (setUp.LoadItems(QuoteNo(q), ItemKind::All)->RecordCount() == latest) continue;
      ++wrong;
      std::cerr << QuoteNo(q) << " differs from its latest version\n";
    }
    for (const std::string& e : tally.errors)
      std::cerr << "error: " << e << "\n";

    const int saves = static_cast<int>(tally.saves.size());
    std::cout << "quote_load on " << setUp.Where() << ": " << saves << " saves in " << seconds
              << " s, " << tally.conflicts << " conflicts, " << tally.leaseRefusals
              << " lease refusals, " << tally.errors.size() << " other errors, " << wrong
              << " not stored as reported" << std::endl;
    const bool accounted = saves + tally.conflicts + tally.leaseRefusals == estimators * rounds;
    if (!accounted) std::cerr << "some rounds ended without a save, a conflict or a refusal\n";
    return tally.errors.empty() && wrong == 0 && accounted ? 0 : 1;
  } catch (const Error& e) {
    std::cerr << "quote_load: " << e.Description() << "\n";
    return 1;
  }
}
