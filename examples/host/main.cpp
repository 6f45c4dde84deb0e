// A host of the labour editor over a quote store. It points the component
// at a catalogue, stores a quote's header in a quote store (a new store
// needs the header before any line), opens the labour editor in edit mode
// over the quote's labour lines through the store's edit session (lease,
// load, editor, save, release) and prints the records the editor wrote.
//
// There is no desktop here, so the editor runs on the thread's headless
// runtime and a scripted estimator plays the session: a double click on the
// R&R hours of the first schedule item that has any, "2.5", Enter, Close.
//
//   belvane-example-host CATALOGUE NRMA-SCHEDULE-ID [BODY-ID [QUOTES]]
//
// QUOTES is the quote store (an SQLite file, or "postgresql:..."); without
// it the example keeps its quote in a file of its own that it removes.

#include <belvane/belvane.hpp>

// The scripted estimator (headless sessions only).
#include <belvane/forms/controls.hpp>
#include <belvane/forms/form.hpp>
#include <belvane/forms/keys.hpp>
#include <belvane/forms/simulated_user.hpp>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using namespace belvane;

template <class T> T& ControlOf(forms::Form& form, const char* name, int index = -1) {
  auto* control = dynamic_cast<T*>(form.FindControl(name, index));
  if (!control) throw Error(err::kItemNotFound, std::string("no control ") + name, "example host");
  return *control;
}

void Estimator(forms::Form& form) {
  forms::SimulatedUser user;
  auto& schedule = ControlOf<forms::FlexGrid>(form, "FGLabourItems", 0); // NRMA
  constexpr int kItemNo = 0, kRRHours = 2;
  for (int row = 1; row < schedule.Rows(); ++row) {
    if (schedule.TextMatrix(row, kRRHours).empty()) continue;
    std::cout << "Estimator: R&R of item " << schedule.TextMatrix(row, kItemNo) << " ("
              << schedule.TextMatrix(row, kRRHours) << " h in the schedule) set to 2.5\n";
    user.DoubleClickCell(schedule, row, kRRHours);
    user.Type("2.5");
    user.PressKey(forms::keys::kEnter);
    break;
  }
  user.Click(ControlOf<forms::CommandButton>(form, "cmdClose"));
}

// Opens the labour editor over quote Q1001 of `store` and stores what the
// estimator changed; returns the lines as the editor left them.
data::RecordsetPtr EditLabour(data::QuoteStore& store, const std::string& schedId,
                              const std::string& bodyId, std::string& schedType) {
  data::QuoteHeader header;
  header.qtnno = "Q1001";
  header.customer = "Example host";
  header.make = "KESTREL";
  header.modelId = "1001";
  header.bodyId = bodyId;
  header.schedId = schedId;
  header.rrRate = 55.0;
  header.raRate = 60.0;
  header.ptRate = 65.0;
  if (!store.GetQuote(header.qtnno)) store.SaveQuote(header); // lines need their quote first

  data::QuoteEditSession session(store, header.qtnno);
  const data::LeaseResult opened = session.Open();
  if (!opened.taken) throw Error(err::kQuoteLeaseTaken, opened.Describe(), "example host");
  data::RecordsetPtr items = session.Load(data::ItemKind::Labour);
  data::SaveChoices choices; // a conflict or a taken lease is refused, never overwritten
  CForms().ShowLabourForm(items, schedType, header.qtnno, header.subquote, header.make,
                          header.modelId, header.bodyId, header.schedId, header.mtaId,
                          header.thirdId, header.rrRate, header.raRate, header.ptRate,
                          header.defaultSched, header.insurerChanged, eEdit);
  const data::SaveSummary saved = session.Save(*items, choices);
  std::cout << "Saved: " << saved.inserted << " added, " << saved.updated << " changed, "
            << saved.deleted << " removed (version " << saved.version << ")\n";
  return items; // ~QuoteEditSession releases the lease
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::cerr << "usage: " << argv[0] << " CATALOGUE NRMA-SCHEDULE-ID [BODY-ID [QUOTES]]\n";
    return 2;
  }
  const std::string schedId = argv[2];
  const std::string bodyId = argc > 3 ? argv[3] : "";
  // A store of its own, removed at the end, unless one is named.
  struct Scratch {
    std::filesystem::path file;
    ~Scratch() {
      std::error_code ignored;
      if (!file.empty()) std::filesystem::remove(file, ignored);
    }
  } scratch;
  std::string quotes = argc > 4 ? argv[4] : "";
  if (quotes.empty()) {
    scratch.file = std::filesystem::temp_directory_path() /
                   ("belvane-example-" + std::to_string(getpid()) + ".db");
    quotes = scratch.file.string();
  }

  data::SetCatalogueLocation(argv[1]);
  std::string schedType = "NRMA";
  data::RecordsetPtr items;

  forms::HeadlessRuntime& runtime = forms::ThreadHeadlessRuntime();
  runtime.QueueModal(Estimator);
  try {
    data::QuoteStore store(quotes);
    items = EditLabour(store, schedId, bodyId, schedType);
  } catch (const Error& e) {
    std::cerr << "Error " << e.Number() << " from " << e.Source() << ": " << e.Description()
              << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << '\n';
    return 1;
  }

  // The editor reports its own failures (a catalogue it cannot read, say)
  // in message boxes; a handler that failed is recorded too.
  int status = 0;
  for (const auto& m : runtime.Messages()) {
    std::cerr << "Message box \"" << m.title << "\": " << m.prompt << '\n';
    status = 1;
  }
  for (const auto& e : runtime.UnhandledErrors()) {
    std::cerr << "Error in " << e.where << ": " << e.description << '\n';
    status = 1;
  }

  std::cout << "Schedule: " << schedType << '\n';
  data::Recordset& rs = *items;
  std::cout << "Records: " << rs.RecordCount() << '\n';
  if (rs.RecordCount() > 0) {
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
      std::cout << rs.Collect("qtnno").ToText() << '/' << rs.Collect("subquote").ToText() << ' '
                << rs.Collect("itemno").ToText() << " \"" << rs.Collect("script").ToText() << "\" "
                << rs.Collect("Category").ToText() << " rrhour=" << rs.Collect("rrhour").ToText()
                << " rr_rate2=" << rs.Collect("rr_rate2").ToText()
                << " tag=" << rs.Collect("tag").ToText()
                << " DELITEM=" << rs.Collect("DELITEM").ToText() << '\n';
    }
  }
  return status;
}
