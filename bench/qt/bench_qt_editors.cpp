// The editors on the desktop (Qt runtime, offscreen), each against a
// baseline in the same run:
//
//   DesktopOpen    from the host's call (CForms) to the editor's window on
//                  the screen and painted whole, its lists filled: the
//                  labour editor and the parts editor, in edit mode, on the
//                  sample catalogue and on a model of 100,000 parts.
//                  Baseline: the same editor's headless open on the same
//                  catalogue (from the call to the start of its session)
//                  plus the same window made by Qt directly: the widget
//                  tree the desktop made (its kinds, places and texts, read
//                  from the first desktop open) made of Qt's own widgets,
//                  the same rows in its table through a plain model, shown
//                  and painted whole.
//   DiagramShown   from the click on the parts editor's diagram button to
//                  the page loaded and ready for a click (the navigation
//                  complete with its elements bound, and the page's
//                  document complete in the engine), the editor's window
//                  having been on the screen for two seconds (the diagram
//                  readied as the editor opened), or clicked as soon as it
//                  appears (the diagram readied by the host's window, up
//                  for a second before the editor opens, as the demo's host
//                  does). Baseline: the same click where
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

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The files of the run's main process, which the diagram's children use
// (kFilesVariable names them), so that a child that ends without running
// destructors, or is killed, leaves nothing behind.
constexpr const char* kFilesVariable = "BELVANE_BENCH_EDITORS_FILES";

// A sample catalogue (the demo's) or one model of 100,000 parts, each
// written the first time it is used; the settings hives are files of the
// run's own, so the machine's settings play no part and the diagram pages
// are the build's. The main process owns them and takes them away as it
// ends; a diagram child uses the main process's.
class Catalogues {
public:
  Catalogues()
      : owned_(!std::getenv(kFilesVariable)),
        stem_(owned_ ? (std::filesystem::temp_directory_path() /
                        ("belvane-bench-editors-" + std::to_string(getpid())))
                           .string()
                     : std::getenv(kFilesVariable)) {
    diagram::SetHiveFilePath(diagram::Hive::LocalMachine, stem_ + "-machine.json");
    diagram::SetHiveFilePath(diagram::Hive::CurrentUser, stem_ + "-user.json");
    files_[kSample] = stem_ + "-sample.db";
    files_[kLarge] = stem_ + "-large.db";
    for (size_t i = 0; !owned_ && i < 2; ++i)
      written_[i] = std::filesystem::exists(files_[i]);
  }
  ~Catalogues() {
    if (owned_) Remove();
  }
  // The files' names begin so.
  const std::string& Stem() const { return stem_; }
  void Remove() const {
    for (const std::string& f : files_)
      std::filesystem::remove(f);
    for (const char* hive : {"-machine.json", "-user.json"}) {
      std::filesystem::remove(stem_ + hive);
      std::filesystem::remove(stem_ + hive + ".lock"); // the settings store's lock
    }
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
  const bool owned_;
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

// ---- the same window made by Qt directly ----

// One widget of an editor's window as the desktop made it: its kind, place
// and text; a table's column widths and rows of texts.
struct WidgetShape {
  enum Kind { kBox, kGroup, kLabel, kButton, kEdit, kCombo, kTable, kTree } kind;
  int parent; // index in the shapes, -1 for the window's own children
  QRect geometry;
  QString text;
  std::vector<int> widths;
};
struct WindowShape {
  QSize size;
  std::vector<WidgetShape> widgets;
  std::vector<std::vector<std::string>> rows; // the catalogue list's texts
};
std::map<std::pair<int, int>, WindowShape> gShapes; // by editor and size

void Describe(QWidget* widget, int parent, WindowShape& shape) {
  for (QObject* child : widget->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    WidgetShape node{WidgetShape::kBox, parent, w->geometry(), {}, {}};
    bool inner = true;
    if (auto* table = qobject_cast<QTableView*>(w)) {
      node.kind = WidgetShape::kTable;
      for (int c = 0; table->model() && c < table->model()->columnCount(); ++c)
        node.widths.push_back(table->columnWidth(c));
      inner = false;
    } else if (qobject_cast<QAbstractItemView*>(w)) {
      node.kind = WidgetShape::kTree, inner = false;
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      node.kind = WidgetShape::kLabel, node.text = label->text(), inner = false;
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      node.kind = WidgetShape::kButton, node.text = button->text(), inner = false;
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      node.kind = WidgetShape::kEdit, node.text = edit->text(), inner = false;
    } else if (qobject_cast<QComboBox*>(w)) {
      node.kind = WidgetShape::kCombo, inner = false;
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      node.kind = WidgetShape::kGroup, node.text = group->title();
    }
    shape.widgets.push_back(node);
    if (inner) Describe(w, static_cast<int>(shape.widgets.size()) - 1, shape);
  }
}

// The rows of a table, as a plain model serves them: UTF-8 texts turned
// into Qt's strings when the view asks for them.
class RowsModel : public QAbstractTableModel {
public:
  RowsModel(const std::vector<std::vector<std::string>>& rows, int cols)
      : rows_(rows), cols_(cols) {}
  int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return cols_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const auto& row = rows_[static_cast<size_t>(index.row())];
    const size_t c = static_cast<size_t>(index.column());
    return c < row.size() ? QString::fromStdString(row[c]) : QString();
  }

private:
  const std::vector<std::vector<std::string>>& rows_;
  int cols_;
};

// Makes the window of `shape` with Qt's own widgets, the catalogue's rows in
// its first table, shows it and paints it whole.
bool MakeDirectly(const WindowShape& shape) {
  QWidget window;
  window.resize(shape.size);
  std::vector<QWidget*> made;
  std::vector<std::unique_ptr<RowsModel>> models;
  bool rowsShown = false;
  for (const WidgetShape& node : shape.widgets) {
    QWidget* parent = node.parent < 0 ? &window : made[static_cast<size_t>(node.parent)];
    QWidget* w = nullptr;
    switch (node.kind) {
    case WidgetShape::kGroup:
      w = new QGroupBox(node.text, parent);
      break;
    case WidgetShape::kLabel:
      w = new QLabel(node.text, parent);
      break;
    case WidgetShape::kButton:
      w = new QPushButton(node.text, parent);
      break;
    case WidgetShape::kEdit:
      w = new QLineEdit(node.text, parent);
      break;
    case WidgetShape::kCombo:
      w = new QComboBox(parent);
      break;
    case WidgetShape::kTree:
      w = new QTreeWidget(parent);
      break;
    case WidgetShape::kTable: {
      auto* table = new QTableView(parent);
      static const std::vector<std::vector<std::string>> none;
      models.push_back(std::make_unique<RowsModel>(rowsShown ? none : shape.rows,
                                                   static_cast<int>(node.widths.size())));
      rowsShown = true;
      table->setModel(models.back().get());
      table->verticalHeader()->hide();
      for (size_t c = 0; c < node.widths.size(); ++c)
        table->setColumnWidth(static_cast<int>(c), node.widths[c]);
      w = table;
      break;
    }
    default:
      w = new QWidget(parent);
      break;
    }
    w->setGeometry(node.geometry);
    made.push_back(w);
  }
  window.show();
  if (!WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10))
    return false;
  window.repaint();
  return true;
}

// Baseline: the editor's headless open, then the same window (its widget
// tree as the desktop made it, the same rows in its table) made, shown and
// painted by Qt directly; the two times added.
void BM_QtDirectBaseline(benchmark::State& state) {
  const auto it =
      gShapes.find({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
  if (it == gShapes.end()) {
    state.SkipWithError("the desktop open did not run first");
    return;
  }
  forms::HeadlessRuntime& runtime = forms::ThreadHeadlessRuntime();
  TimeOpens(
      state,
      [&](WallClock::time_point t0, double& seconds, int& rows) {
        runtime.Reset();
        runtime.QueueModal([&, t0](forms::Form& form) {
          const double headless = Since(t0);
          rows = ListRows(form);
          form.Unload();
          const auto t1 = WallClock::now();
          if (MakeDirectly(it->second)) seconds = headless + Since(t1);
        });
      },
      [&] { return !runtime.Messages().empty(); }, "the direct window was not made");
}

// The editor's window as the desktop made it, for the baseline.
WindowShape Shape(forms::Form& form, QWidget* window) {
  WindowShape shape;
  shape.size = window->size();
  Describe(window, -1, shape);
  const grid::FlexGrid* list = nullptr;
  if (auto* labour = dynamic_cast<labour::frmLabour*>(&form)) list = &labour->FGLabourItems(0);
  if (auto* parts = dynamic_cast<parts::frmParts*>(&form)) list = &parts->FGParts;
  for (int r = 0; list && r < list->Rows(); ++r) {
    shape.rows.emplace_back();
    for (int c = 0; c < list->Cols(); ++c)
      shape.rows.back().emplace_back(list->TextView(r, c));
  }
  return shape;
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
          const std::pair<int, int> key{static_cast<int>(state.range(0)),
                                        static_cast<int>(state.range(1))};
          if (!gShapes.count(key)) gShapes[key] = Shape(form, window);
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
// appeared, or readied by the host and clicked as soon as the editor's
// window appears; or nothing readied and the engine cold.
enum Diagram { kCold = 0, kReadied = 1, kAtOnce = 2 };
constexpr const char* kDiagramModes[] = {"cold", "readied", "at-once"};

// How long the host's window is up before the parts editor opens.
constexpr double kHostSeconds = 1.0;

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
    // At once: as the demo's host does, the host's window readies the
    // diagram as it appears; the estimator opens the parts editor a second
    // later and clicks as soon as its window appears.
    QWidget host;
    if (mode == kAtOnce) {
      host.resize(800, 600);
      host.show();
      host.activateWindow();
      CForms().ReadyDiagram();
      WaitFor([] { return false; }, kHostSeconds);
    }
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
  // process is for. Its files are the main process's.
  std::_Exit(seconds < 0 ? 1 : 0);
}

std::string gSelf;

void BM_DiagramShown(benchmark::State& state) {
  UseCatalogues().Use(kSample); // written here, for every child
  setenv(kFilesVariable, UseCatalogues().Stem().c_str(), 1);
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
  // The direct baseline last: it makes the windows the desktop opens made.
  for (auto* b : {benchmark::RegisterBenchmark("BM_HeadlessOpenBaseline", BM_HeadlessOpenBaseline),
                  benchmark::RegisterBenchmark("BM_DesktopOpen", BM_DesktopOpen),
                  benchmark::RegisterBenchmark("BM_QtDirectBaseline", BM_QtDirectBaseline)})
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
          m("BM_DesktopOpen" + args),
          m("BM_QtDirectBaseline" + args, "headless open + the window by Qt directly"), 1.3);
    }
  bench::AddRatioGoal("Diagram page ready after the button, readied while the editor opened",
                      m("BM_DiagramShown/1"), m("BM_DiagramShown/0", "cold engine start"), 0.25);
  bench::AddValueGoal("Diagram page ready, clicked as soon as the parts window appears (s)",
                      bench::Measure{"BM_DiagramShown/2/manual_time", "", ""}, 0.050,
                      bench::Limit::AtMost, "");
  const int rc = bench::RunWithGoals(argc, argv);
  return rc;
}
