// A load test of the quote store: ESTIMATORS threads, each with a connection
// of its own, open a random quote of 20, edit and add lines and save, for
// ROUNDS rounds; half take the edit lease first, as the desktop host does,
// half save without one, so that the version check meets real races; each
// waits for the others' writes with the store's usual wait. It exits 1 unless every save that
// reported success is in its version exactly (lines changed or added with the values written, none
// deleted), every refused save was a conflict or a lease refusal (no other error, no deadlock),
// no line is in any version twice, no line of a refused save is in any, and each quote's items
// are those of its latest version.
//
//   quote_load LOCATION [ESTIMATORS [ROUNDS]] [--faults FOLDER PORT]   (defaults: 8 and 40)
// A PostgreSQL location gets a schema of its own for the run. With --faults,
// LOCATION is the cluster in FOLDER (pg_cluster.sh's, on its Unix socket
// PORT) and the estimators reach it through a TcpProxy while the main thread
// restarts the server, stalls the network, drops every connection and cuts
// connections as COMMIT goes. An estimator told of a failure in words does
// what the estimator would: tries again (the same save, its record set as it
// was), until it is stored or refused; each saves again once the faults end.
#include "data/postgres/pg_db.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/tcp_proxy.hpp"
#include "text/error.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace belvane;
using namespace belvane::data;
using belvane::test::TcpProxy;
using SteadyClock = std::chrono::steady_clock;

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
  std::vector<std::string> errors, refusedLines;
  std::atomic<int> conflicts{0}, leaseRefusals{0}, rounds{0};
  // With faults: failures told and tried again, and saves among them not
  // known to be stored.
  std::atomic<int> told{0}, notKnown{0};
  std::atomic<bool> faultsOver{true};
  SteadyClock::time_point giveUpAt = SteadyClock::now() + std::chrono::minutes(2);
};

// Makes `call` until it is done; with faults, a failure told in the store's
// words is made again after a moment, as an estimator would.
template <class Fn> auto Persist(Tally& tally, bool faults, Fn&& call) {
  for (;;) {
    try {
      return call();
    } catch (const SaveConflict&) {
      throw;
    } catch (const Error& e) {
      const std::string& what = e.Description();
      const bool worded =
          std::ranges::any_of(std::array{"The quote server ", "The connection to the quote server ",
                                         "Quote ", "Another workstation "},
                              [&](const char* start) { return what.starts_with(start); });
      if (!faults || !worded || SteadyClock::now() > tally.giveUpAt) throw;
      ++tally.told;
      tally.notKnown += what.find("cannot be asked whether") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

void RunEstimator(const std::string& location, int who, int rounds, bool faults, Tally& tally) {
  QuoteStoreOptions options;
  options.who = {"estimator" + std::to_string(who), "load"};
  std::mt19937 random(static_cast<unsigned>(who * 7919 + 17));
  const bool takesLeases = who % 2 == 0;
  try {
    QuoteStore store = Persist(tally, faults, [&] { return QuoteStore(location, options); });
    bool savedAfterFaults = false;
    for (int round = 0; round < rounds || !savedAfterFaults; ++round) {
      ++tally.rounds;
      const bool faultsOver = tally.faultsOver;
      const std::string qtnno = QuoteNo(static_cast<int>(random() % kQuotes));
      std::optional<Lease> lease;
      const std::string itemNo = "E" + std::to_string(who) + "R" + std::to_string(round);
      try {
        if (takesLeases) {
          const LeaseResult taken = Persist(tally, faults, [&] { return store.TakeLease(qtnno); });
          if (!taken.taken) {
            ++tally.leaseRefusals;
            continue;
          }
          lease = taken.lease;
        }
        auto items = Persist(tally, faults, [&] { return store.LoadItems(qtnno, ItemKind::All); });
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
          // The value a line has already is no change: the save leaves it.
          if (items->Collect("rrhour") == Value(hours)) continue;
          items->Collect("rrhour", Value(hours));
          w.lines[items->Collect("ITEMID").ToInt32()] = {hours, items->Collect("itemno").ToText()};
        }
        AddLine(*items, qtnno, itemNo, 0.5 + round);
        const SaveSummary saved =
            Persist(tally, faults, [&] { return store.SaveItems(qtnno, *items); });
        items->Find("itemno = '" + itemNo + "'", 0, adSearchForward, adBookmarkFirst);
        w.lines[items->Collect("ITEMID").ToInt32()] = {0.5 + round, itemNo};
        w.version = saved.version;
        savedAfterFaults = savedAfterFaults || faultsOver;
        std::lock_guard lock(tally.mutex);
        tally.saves.push_back(std::move(w));
      } catch (const SaveConflict&) {
        ++tally.conflicts;
        savedAfterFaults = savedAfterFaults || faultsOver;
        std::lock_guard lock(tally.mutex);
        tally.refusedLines.push_back(itemNo);
      }
      if (lease) Persist(tally, faults, [&] { store.ReleaseLease(*lease); });
    }
  } catch (const std::exception& e) {
    std::lock_guard lock(tally.mutex);
    tally.errors.push_back("estimator " + std::to_string(who) + ": " + e.what());
  }
}

// The faults, one after another, while the estimators work: a restart, a
// stall longer than a statement's wait (5 s here), every connection dropped,
// and saves' connections cut after COMMIT, before it, and after it with new
// connections refused for a while.
void RunFaults(TcpProxy& proxy, const test::FaultCluster& cluster) {
  const auto pause = [](double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
  };
  using Act = TcpProxy::Act;
  using Mode = TcpProxy::Mode;
  pause(1.5);
  cluster.Restart();
  pause(1.5);
  proxy.SetMode(Mode::Stall);
  pause(6);
  proxy.SetMode(Mode::Forward);
  pause(1.5);
  proxy.DropAll();
  for (const auto& [act, then] : {std::pair{Act::DropAfter, Mode::Forward},
                                  {Act::DropBefore, Mode::Forward},
                                  {Act::DropAfter, Mode::Refuse}}) {
    pause(1);
    proxy.When("COMMIT", act, then, "save_id");
  }
  pause(3);
  proxy.SetMode(Mode::Forward);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: quote_load LOCATION [ESTIMATORS [ROUNDS]] [--faults FOLDER PORT]\n";
    return 2;
  }
  std::string location = argv[1];
  std::optional<test::FaultCluster> cluster;
  for (int i = 2; i + 2 < argc; ++i)
    if (std::strcmp(argv[i], "--faults") == 0) {
      cluster = test::FaultCluster{argv[i + 1], argv[i + 2]};
      argc = i;
    }
  const int estimators = argc > 2 ? std::atoi(argv[2]) : 8;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 40;
  try {
    std::string schema;
    if (location.starts_with("postgresql:") || location.starts_with("postgres:")) {
      schema = "load_" + std::to_string(getpid());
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
    std::optional<TcpProxy> proxy;
    std::string through = location;
    if (cluster) {
      proxy.emplace(cluster->Socket());
      through = cluster->Through(*proxy, schema, "%20-cstatement_timeout%3D2000");
      tally.faultsOver = false;
    }
    const auto start = SteadyClock::now();
    std::vector<std::thread> threads;
    for (int e = 0; e < estimators; ++e)
      threads.emplace_back(RunEstimator, through, e, rounds, cluster.has_value(), std::ref(tally));
    if (cluster) {
      RunFaults(*proxy, *cluster);
      tally.faultsOver = true;
    }
    for (std::thread& t : threads)
      t.join();
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();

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
      if (!ok && ++wrong <= 5) std::cerr << w.qtnno << " v" << w.version << " not as reported\n";
    }
    // No line is in any version twice, none of a refused save is in any, and
    // each quote's items are those of its latest version.
    const std::set<std::string> refused(tally.refusedLines.begin(), tally.refusedLines.end());
    int twice = 0;
    for (int q = 0; q < kQuotes; ++q) {
      const auto history = setUp.History(QuoteNo(q));
      for (const SavedVersion& v : history) {
        auto then = setUp.VersionItems(QuoteNo(q), v.version);
        std::set<std::string> seen;
        for (then->MoveFirst(); !then->Eof(); then->MoveNext()) {
          const std::string itemNo = then->Collect("itemno").ToText();
          if (seen.insert(itemNo).second && !refused.contains(itemNo)) continue;
          ++twice;
          std::cerr << QuoteNo(q) << " v" << v.version << ": line " << itemNo
                    << (refused.contains(itemNo) ? " of a refused save\n" : " twice\n");
        }
      }
      if (setUp.LoadItems(QuoteNo(q), ItemKind::All)->RecordCount() ==
          setUp.VersionItems(QuoteNo(q), history.at(0).version)->RecordCount())
        continue;
      ++wrong;
      std::cerr << QuoteNo(q) << " differs from its latest version\n";
    }
    for (const std::string& e : tally.errors)
      std::cerr << "error: " << e << "\n";

    const int saves = static_cast<int>(tally.saves.size());
    std::cout << "quote_load on " << setUp.Where() << ": " << estimators << " estimators, " << saves
              << " saves in " << seconds << " s, " << tally.conflicts << " conflicts, "
              << tally.leaseRefusals << " lease refusals, " << tally.errors.size()
              << " other errors, " << wrong << " not stored as reported, " << twice
              << " lines stored twice or of a refused save";
    if (cluster)
      std::cout << "; faults: " << tally.told << " failures told in words and tried again ("
                << tally.notKnown << " saves not known to be stored)";
    std::cout << std::endl;
    const bool accounted = saves + tally.conflicts + tally.leaseRefusals == tally.rounds;
    if (!accounted) std::cerr << "some rounds ended without a save, a conflict or a refusal\n";
    return tally.errors.empty() && wrong == 0 && twice == 0 && accounted ? 0 : 1;
  } catch (const Error& e) {
    std::cerr << "quote_load: " << e.Description() << "\n";
    return 1;
  }
}
