// The editors on the desktop (Qt runtime, offscreen), each against a
// baseline in the same run:
//
//   DesktopOpen    from the host's call (CForms) to the editor's window on
//                  the screen and painted whole, its lists filled: the
//                  labour editor and the parts editor, in edit mode, on the
//                  sample catalogue and on a model of 100,000 parts.
//                  Baseline: the same editor's headless open on the same
//                  catalogue (from the call to the start of its session).
//   DiagramShown   from the click on the parts editor's diagram button to
//                  the page loaded and ready for a click (the navigation
//                  complete with its elements bound, and the page's
//                  document complete in the engine), the editor's window
//                  having been on the screen for two seconds, or clicked as
//                  soon as it appears. Baseline: the same click where
//                  nothing was readied and the engine has not started (a
//                  cold start). Each is measured in a fresh process of this
//                  program (--diagram-child), since once the engine has
//                  started in a process it cannot start cold again.
//
// Wall-clock time: the window system and the web engine's processes work
// outside the calling thread.

#include "catalogue/catalogue.hpp"
#include "diagram/frm_butterfly.hpp"
#include "diagram/registry.hpp"
#include "entry/cforms.hpp"
#include "forms/runtime.hpp"
#include "forms/simulated_user.hpp"
#include "forms/window_preparer.hpp"
#include "labour/frm_labour.hpp"
#include "parts/frm_parts.hpp"
#include "qt/qt_runtime.hpp"
#include "qt/web_view.hpp"
#include "quotes/quote_store.hpp"
#include "tools/sample_catalogue.hpp"

#include "bench_util.hpp"
#include "goals.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

using namespace belvane;

namespace {

using bench::WallClock;

double Since(WallClock::time_point t0) { return bench::Seconds(t0, WallClock::now()); }

enum Editor { kLabour = 0, kParts = 1 };
enum Size { kSample = 0, kLarge = 1 };

// The vehicle of a catalogue's first model.
struct Vehicle {
  std::string make, modelId, bodyId, schedId, mtaId, thirdId;
};

std::string Field(data::Recordset& rs, const char* name) {
  const data::Value v = rs.Collect(name);
  return v.IsNull() ? std::string() : v.ToText();
}

// A sample catalogue (the demo's) or one model of 100,000 parts, each
// written the first time it is used; the settings hives are files of the
// run's own, so the machine's settings play no part and the diagram pages
// are the build's. Remove() takes every file away, for a process that ends
// without running destructors (the diagram's children).
class Catalogues {
public:
  Catalogues()
      : stem_((std::filesystem::temp_directory_path() /
               ("belvane-bench-editors-" + std::to_string(getpid())))
                  .string()) {
    diagram::SetHiveFilePath(diagram::Hive::LocalMachine, stem_ + "-machine.json");
    diagram::SetHiveFilePath(diagram::Hive::CurrentUser, stem_ + "-user.json");
    files_[kSample] = stem_ + "-sample.db";
    files_[kLarge] = stem_ + "-large.db";
  }
  ~Catalogues() { Remove(); }
  void Remove() const {
    for (const std::string& f : files_)
      std::filesystem::remove(f);
    std::filesystem::remove(stem_ + "-machine.json");
    std::filesystem::remove(stem_ + "-user.json");
  }

  // Uses the catalogue of that size and gives its first model.
  Vehicle Use(int size) const {
    const std::string& file = files_[static_cast<size_t>(size)];
    if (!written_[static_cast<size_t>(size)]) {
      data::tools::SampleOptions options;
      if (size == kLarge) {
        options.models = 1;
        options.partsPerModel = 100000;
      }
      data::tools::WriteSampleCatalogueFile(file, options);
      written_[static_cast<size_t>(size)] = true;
    }
    data::SetCatalogueLocation(file);
    auto catalogue = data::Catalogue();
    data::RecordsetPtr models = catalogue->OpenRecordset(
        "SELECT MODEL_ID, MAKE, NRMA_ID, MTA_ID, THIRD_ID FROM ALLMODEL ORDER BY MODEL_ID");
    Vehicle v{Field(*models, "MAKE"),    Field(*models, "MODEL_ID"), "",
              Field(*models, "NRMA_ID"), Field(*models, "MTA_ID"),   Field(*models, "THIRD_ID")};
    data::RecordsetPtr bodies = catalogue->OpenRecordset(
        "SELECT BODY_ID FROM BODY WHERE MODEL_ID = " + v.modelId + " ORDER BY BODY_ID");
    if (!bodies->Eof()) v.bodyId = Field(*bodies, "BODY_ID");
    return v;
  }

private:
  const std::string stem_;
  std::string files_[2];
  mutable bool written_[2] = {false, false};
};

const Catalogues& UseCatalogues() {
  static Catalogues catalogues;
  return catalogues;
}

// Opens an editor in edit mode on an empty quote through CForms.
void Open(int editor, const Vehicle& v) {
  data::RecordsetPtr quote = data::QuoteStore::NewItemRecordset();
  if (editor == kLabour) {
    std::string schedType = "NRMA";
    CForms().ShowLabourForm(quote, schedType, "Q1001", "0", v.make, v.modelId, v.bodyId, v.schedId,
                            v.mtaId, v.thirdId, 55, 60, 65, false, false, eEdit);
  } else {
    CForms().ShowPartsForm(quote, "Q1001", "0", v.make, v.modelId, v.bodyId, 30, 20, 15, 10, 30, 20,
                           15, 10, eEdit);
  }
}

// The rows of the catalogue list the editor filled as it opened.
int ListRows(forms::Form& form) {
  if (auto* labour = dynamic_cast<labour::frmLabour*>(&form))
    return labour->FGLabourItems(0).Rows() - 1;
  if (auto* parts = dynamic_cast<parts::frmParts*>(&form)) return parts->FGParts.Rows() - 1;
  return 0;
}

qt::QtRuntime& Desktop() {
  static qt::QtRuntime runtime;
  return runtime;
}

// Waits, running the message loop, until `done` or `seconds` have passed.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Times the editor's opens through `runtime`: `queue` queues the session's
// script (given the start time and where to put the seconds and the rows);
// `failed` says whether the last open went wrong.
template <typename Queue, typename Failed>
void TimeOpens(benchmark::State& state, Queue queue, Failed failed, const char* failure) {
  const Vehicle v = UseCatalogues().Use(static_cast<int>(state.range(1)));
  int rows = 0;
  for (auto _ : state) {
    double seconds = -1;
    queue(WallClock::now(), seconds, rows);
    Open(static_cast<int>(state.range(0)), v);
    if (seconds < 0 || failed()) {
      state.SkipWithError(failure);
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["rows"] = rows;
}

void BM_DesktopOpen(benchmark::State& state) {
  qt::QtRuntime& runtime = Desktop();
  runtime.ShowHandlerErrors(false);
  forms::ScopedRuntime use(runtime);
  TimeOpens(
      state,
      [&](WallClock::time_point t0, double& seconds, int& rows) {
        runtime.QueueModal([&, t0](forms::Form& form) {
          QWidget* window = runtime.Window(form);
          if (!window || !WaitFor([&] { return window->windowHandle()->isExposed(); }, 10)) return;
          window->repaint(); // painted whole, lists and all, before the figure is taken
          seconds = Since(t0);
          rows = ListRows(form);
          form.Unload();
        });
      },
      [&] { return !runtime.UnhandledErrors().empty(); }, "the editor's window did not open");
}

void BM_HeadlessOpenBaseline(benchmark::State& state) {
  forms::HeadlessRuntime& runtime = forms::ThreadHeadlessRuntime();
  TimeOpens(
      state,
      [&](WallClock::time_point t0, double& seconds, int& rows) {
        runtime.Reset();
        runtime.QueueModal([&, t0](forms::Form& form) {
          seconds = Since(t0);
          rows = ListRows(form);
          form.Unload();
        });
      },
      [&] { return !runtime.Messages().empty(); }, "the editor did not open headless");
}

// ---- the diagram, one showing per process ----

// When the diagram button is clicked: readied as the editor opened (what
// the desktop does) and clicked two seconds after the editor's window
// appeared, or as soon as it appears; or nothing readied and the engine
// cold.
enum Diagram { kCold = 0, kReadied = 1, kAtOnce = 2 };
constexpr const char* kDiagramModes[] = {"cold", "readied", "at-once"};

// In a fresh process: opens the parts editor on the sample catalogue,
// clicks the diagram button as `mode` says and times it until the page is
// ready for a click. Prints "diagram-seconds <s>" and ends the process.
[[noreturn]] void DiagramChild(Diagram mode) {
  qt::QtRuntime::Application();
  double seconds = -1;
  {
    const Vehicle v = UseCatalogues().Use(kSample);
    qt::QtRuntime& runtime = Desktop();
    runtime.ShowHandlerErrors(false);
    forms::ScopedRuntime use(runtime);
    if (mode == kCold) forms::SetWindowPreparer(&runtime, nullptr);
    runtime.QueueModal([&](forms::Form& form) {
      auto& f = static_cast<parts::frmParts&>(form);
      QWidget* window = runtime.Window(form);
      if (window) WaitFor([&] { return window->windowHandle()->isExposed(); }, 10);
      if (mode != kAtOnce) WaitFor([] { return false; }, 2.0);
      WallClock::time_point t0;
      runtime.QueueModal([&](forms::Form& shown) {
        auto& picker = static_cast<diagram::frmButterfly&>(shown);
        auto* view = dynamic_cast<qt::WebView*>(runtime.View(picker.wb1));
        const bool ready =
            view && view->Browser() &&
            WaitFor([&] { return !picker.wb1.Busy() && picker.wb1.Document(); }, 30) &&
            WaitFor(
                [&] {
                  std::optional<QString> state;
                  view->Browser()->page()->runJavaScript(
                      "document.readyState", [&](const QVariant& r) { state = r.toString(); });
                  WaitFor([&] { return state.has_value(); }, 5);
                  return state == QStringLiteral("complete");
                },
                10);
        if (ready) seconds = Since(t0);
        picker.Hide();
      });
      t0 = WallClock::now();
      forms::SimulatedUser().Click(f.cmdSearch(0));
      form.Unload();
    });
    Open(kParts, v);
  }
  std::printf("diagram-seconds %.6f\n", seconds);
  std::fflush(stdout);
  // The engine's processes are not waited for: the figure is all this
  // process is for. Its files go first, as no destructor runs.
  UseCatalogues().Remove();
  std::_Exit(seconds < 0 ? 1 : 0);
}

std::string gSelf;

void BM_DiagramShown(benchmark::State& state) {
  const std::string command =
      gSelf + " --diagram-child=" + kDiagramModes[static_cast<size_t>(state.range(0))] +
      " 2>/dev/null";
  for (auto _ : state) {
    double seconds = -1;
    if (FILE* out = popen(command.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, out))
        std::sscanf(line, "diagram-seconds %lf", &seconds);
      pclose(out);
    }
    if (seconds < 0) {
      state.SkipWithError("the diagram was not shown");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  for (int i = 1; i < argc; ++i) {
    for (Diagram mode : {kCold, kReadied, kAtOnce})
      if (argv[i] == std::string("--diagram-child=") + kDiagramModes[mode]) DiagramChild(mode);
  }
  gSelf = std::filesystem::read_symlink("/proc/self/exe").string();
  qt::QtRuntime::Application();
  // The headless opens first: the diagrams the desktop opens ready keep the
  // web engine busy for a while after, which would slow the baseline.
  for (auto* b : {benchmark::RegisterBenchmark("BM_HeadlessOpenBaseline", BM_HeadlessOpenBaseline),
                  benchmark::RegisterBenchmark("BM_DesktopOpen", BM_DesktopOpen)})
    b->ArgsProduct({{kLabour, kParts}, {kSample, kLarge}})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_DiagramShown", BM_DiagramShown)
      ->Arg(kReadied)
      ->Arg(kAtOnce)
      ->Arg(kCold)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  auto m = [](std::string name, std::string label = "") {
    return bench::Measure{std::move(name) + "/manual_time", "", std::move(label)};
  };
  const char* editors[] = {"Labour", "Parts"};
  const char* sizes[] = {"the sample catalogue", "100,000 parts"};
  for (int e : {kLabour, kParts})
    for (int s : {kSample, kLarge}) {
      const std::string args = "/" + std::to_string(e) + "/" + std::to_string(s);
      bench::AddRatioGoal(
          std::string(editors[e]) + " editor window painted, lists filled, on " + sizes[s],
          m("BM_DesktopOpen" + args), m("BM_HeadlessOpenBaseline" + args, "headless open"), 1.3);
    }
  bench::AddRatioGoal("Diagram page ready after the button, readied while the editor opened",
                      m("BM_DiagramShown/1"), m("BM_DiagramShown/0", "cold engine start"), 0.25);
  bench::AddValueGoal("Diagram page ready, clicked as soon as the parts window appears (s)",
                      bench::Measure{"BM_DiagramShown/2/manual_time", "", ""}, 0.050,
                      bench::Limit::AtMost, "");
  const int rc = bench::RunWithGoals(argc, argv);
  return rc;
}
