#include "scripted_demo.hpp"

#include "diagram/frm_butterfly.hpp"
#include "forms/controls.hpp"
#include "host/component_state.hpp"
#include "host/frm_status.hpp"
#include "labour/frm_labour.hpp"
#include "parts/frm_parts.hpp"
#include "qt/grid_view.hpp"
#include "qt/qt_runtime.hpp"
#include "qt/web_view.hpp"
#include "quote_summary.hpp"
#include "quote_window.hpp"
#include "text/number.hpp"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>
#include <functional>
#include <optional>

namespace belvane::quote {

namespace {

namespace col = labour::col;

// The user's hands: keys to the widget with the focus, clicks on widgets
// and on grid cells, as a person's would go.
class Hands {
public:
  explicit Hands(qt::QtRuntime& runtime) : runtime_(runtime) {}

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* focused = QApplication::focusWidget()) QTest::keyClick(focused, key, modifiers);
  }
  void Type(const QString& text) {
    for (const QChar c : text)
      if (QWidget* focused = QApplication::focusWidget()) QTest::keyClick(focused, c.toLatin1());
  }
  void Click(const forms::Control& control) {
    QTest::mouseClick(runtime_.Widget(control), Qt::LeftButton);
  }
  bool ClickCell(const forms::FlexGrid& grid, int row, int col, bool twice = false) {
    auto* view = dynamic_cast<qt::GridView*>(runtime_.View(grid));
    if (!view) return false;
    const QRect cell = view->CellRect(row, col);
    if (!cell.isValid()) return false;
    QWidget* cells = view->Table()->viewport();
    const QPoint at = cells->mapFrom(view->Widget(), cell.center());
    QTest::mouseClick(cells, Qt::LeftButton, {}, at);
    if (twice) {
      QTest::mouseDClick(cells, Qt::LeftButton, {}, at);
      QTest::mouseRelease(cells, Qt::LeftButton, {}, at);
    }
    return true;
  }

private:
  qt::QtRuntime& runtime_;
};

class Demo {
public:
  Demo(QuoteWindow& window, qt::QtRuntime& runtime, std::string folder, std::ostream& out)
      : window_(window), runtime_(runtime), folder_(std::move(folder)), out_(out), hands_(runtime) {
  }

  int Run();

private:
  void Step(const std::string& what) { out_ << "  " << ++step_ << ". " << what << "\n"; }
  void Check(bool ok, const std::string& what) {
    if (!ok) {
      out_ << "  !! " << what << "\n";
      ++failures_;
    }
  }
  void Picture(QWidget* window, const std::string& name, const std::string& what) {
    if (!window) return;
    const std::string path = (std::filesystem::path(folder_) / name).string();
    if (qt::WindowPicture(*window).save(QString::fromStdString(path)))
      out_ << "     picture of " << what << ": " << path << "\n";
    else
      Check(false, "could not write " + path);
  }
  void PrintQuote(const std::string& when);
  void EditSession(labour::frmLabour& form);
  void ViewSession(labour::frmLabour& form);
  void PartsSession(parts::frmParts& form);
  void PickOnDiagram(diagram::frmButterfly& picker, const std::string& group);
  // The totals strip under an editor window, as the estimator reads it (its
  // lines joined by " / ").
  std::string Strip(forms::Form& form) {
    QCoreApplication::processEvents();
    QWidget* window = runtime_.Window(form);
    auto* strip = window ? window->findChild<QLabel*>("RunningTotals") : nullptr;
    return strip ? strip->text().replace('\n', " / ").toStdString() : std::string();
  }
  // Plays `session` in the labour editor the next button click opens.
  void OnLabourEditor(const std::function<void(labour::frmLabour&)>& session);

  QuoteWindow& window_;
  qt::QtRuntime& runtime_;
  std::string folder_;
  std::ostream& out_;
  Hands hands_;
  int step_ = 0;
  int failures_ = 0;
};

// The quote's totals as the host shows them.
std::string Totals(data::QuoteStore& store, const std::string& qtnno) {
  const StoredQuote quote = LoadStoredQuote(store, qtnno);
  return editor::LabourTotalsText(quote.totals) + "    " + editor::PartsTotalsText(quote.totals) +
         "    Quote total " + Hours(quote.totals.Total());
}

void Demo::PrintQuote(const std::string& when) {
  const QuoteSummary summary = StoredSummary(window_.Store(), window_.CurrentQuote());
  out_ << "\nQuote " << window_.CurrentQuote() << " " << when << ":\n";
  if (summary.lines.empty()) out_ << "  (no labour lines)\n";
  for (const SummaryLine& line : summary.lines)
    out_ << "  " << line.itemNo << "  " << line.description << "  "
         << kOperationNames[line.operation] << "  " << Hours(line.hours) << " h at "
         << Hours(line.rate) << "  " << (line.reportOnly ? "report only" : Hours(line.Amount()))
         << "\n";
  out_ << "  " << editor::LabourTotalsText(summary.totals) << "\n\n";
}

void Demo::OnLabourEditor(const std::function<void(labour::frmLabour&)>& session) {
  runtime_.QueueModal([this, session](forms::Form& form) {
    auto& labour = static_cast<labour::frmLabour&>(form);
    Check(QTest::qWaitForWindowActive(runtime_.Window(form)), "the labour editor is active");
    session(labour);
  });
}

void Demo::EditSession(labour::frmLabour& form) {
  Picture(runtime_.Window(host::StatusBox()), "status-box.png", "the status box");
  Step("The labour editor opened in edit mode on schedule " + form.SchedType() + ".");
  Picture(runtime_.Window(form), "labour-edit.png", "the labour editor");

  // The first catalogue item not on the quote yet whose R&R hours can be
  // taken.
  int schedule = 0;
  for (int i = 0; i < form.optSchedule.Count(); ++i)
    if (form.optSchedule(i).Value()) schedule = i;
  forms::FlexGrid& list = form.FGLabourItems(schedule);
  const forms::FlexGrid& lines = form.FGSelectedLabour;
  const auto onQuote = [&lines](const std::string& itemNo) {
    for (int r = 1; r < lines.Rows(); ++r)
      if (lines.TextMatrix(r, col::kItemNo) == itemNo) return true;
    return false;
  };
  int row = 0;
  for (int r = 1; r < list.Rows() && row == 0; ++r)
    if (list.CellStyleAt(r, 2).backColor != grid::kGrey && !list.TextMatrix(r, 2).empty() &&
        !onQuote(list.TextMatrix(r, 0)))
      row = r;
  Check(row > 0, "the catalogue has an item with R&R hours that is not on the quote");
  if (row == 0) return;
  const std::string item = list.TextMatrix(row, 0) + " " + list.TextMatrix(row, 1);
  Check(hands_.ClickCell(list, row, 2, true), "the catalogue item is in view");
  Step("Double-clicked the R&R hours of catalogue item " + item +
       ": a new line, with the editor open on its hours.");
  // Two and a half hours as the estimator types them: with the locale's
  // decimal sign.
  const std::string hours = "2" + text::CurrentNumberLocale().decimal + "5";
  hands_.Type(QString::fromStdString(hours));
  Picture(runtime_.Window(form), "labour-cell-editor.png", "the in-cell editor");
  hands_.Key(Qt::Key_Return);
  const int line = form.FGSelectedLabour.Row();
  Step("Typed " + hours + " and Enter: the hours read " +
       form.FGSelectedLabour.TextMatrix(line, col::kRRHours) + ".");
  Check(form.FGSelectedLabour.Col() == col::kRRReport, "Enter moved on to the report-only flag");
  hands_.Key(Qt::Key_Space);
  Step(std::string("Space on the R&R report-only flag: ") +
       (form.FGSelectedLabour.TextMatrix(line, col::kRRReport) == labour::kTicked ? "ticked"
                                                                                  : "not ticked") +
       ".");
  hands_.Key(Qt::Key_Space);
  Step("Space again: the line is charged again.");

  hands_.Click(form.txtSearch);
  hands_.Type("door");
  hands_.Key(Qt::Key_Return);
  Step("Searched the schedule for \"door\": " + std::to_string(form.fgSearch.Rows() - 1) +
       " items found.");
  Picture(runtime_.Window(form), "labour-search.png", "a search result");
  if (form.fgSearch.Rows() > 1 && !form.fgSearch.TextMatrix(1, 0).empty()) {
    hands_.ClickCell(form.fgSearch, 1, col::kDescription, true);
    Step("Double-clicked the first result, " + form.fgSearch.TextMatrix(1, 1) +
         ": added with its hours.");
    hands_.Key(Qt::Key_Escape);
    hands_.Key(Qt::Key_Return);
  }

  bool told = false;
  runtime_.QueueMessageBox([this, &told](QMessageBox& box) {
    Picture(&box, "message-box.png", "a message box");
    Step("The editor said \"" + box.text().toStdString() + "\" (" +
         box.windowTitle().toStdString() + "); pressed OK.");
    told = true;
    QTest::keyClick(&box, Qt::Key_Return);
  });
  hands_.Click(form.txtSearch);
  hands_.Key(Qt::Key_A, Qt::ControlModifier);
  hands_.Type("zzz");
  Step("Searched the schedule for \"zzz\", a text no item holds.");
  hands_.Key(Qt::Key_Return);
  Check(told, "the search for \"zzz\" said that nothing was found");
  // The offscreen platform gives the window the keyboard back only when told.
  runtime_.Window(form)->activateWindow();
  Check(QTest::qWaitForWindowActive(runtime_.Window(form)), "the labour editor is active again");

  if (form.FGSelectedLabour.Rows() > 2) {
    const std::string first = form.FGSelectedLabour.TextMatrix(1, col::kItemNo) + " " +
                              form.FGSelectedLabour.TextMatrix(1, col::kDescription);
    const int rows = form.FGSelectedLabour.Rows();
    hands_.ClickCell(form.FGSelectedLabour, 1, col::kItemNo);
    hands_.Click(form.cmdDelete);
    Step("Deleted the line " + first + ": " + std::to_string(form.FGSelectedLabour.Rows() - 1) +
         " lines left.");
    hands_.Key(Qt::Key_E, Qt::AltModifier); // to the selected lines: Ctrl+Z is not a text box's
    hands_.Key(Qt::Key_Z, Qt::ControlModifier);
    Step("Alt+E, then Ctrl+Z took the deletion back: " +
         std::to_string(form.FGSelectedLabour.Rows() - 1) + " lines, " +
         form.FGSelectedLabour.TextMatrix(1, col::kItemNo) + " is line 1 again.");
    Check(form.FGSelectedLabour.Rows() == rows, "Ctrl+Z brought the line back");
    hands_.Key(Qt::Key_Y, Qt::ControlModifier);
    Step("Ctrl+Y deleted it again.");
    Check(form.FGSelectedLabour.Rows() == rows - 1, "Ctrl+Y deleted the line again");
  }
  Step("The totals strip reads: " + Strip(form));
  Step("Closed the editor: the lines are written into the quote's record set.");
  hands_.Click(form.cmdClose);
}

void Demo::PickOnDiagram(diagram::frmButterfly& picker, const std::string& group) {
  Check(QTest::qWaitForWindowActive(runtime_.Window(picker)), "the diagram is active");
  auto* view = dynamic_cast<qt::WebView*>(runtime_.View(picker.wb1));
  Check(view != nullptr, "the diagram shows its web page");
  if (!view) return;
  const auto evaluate = [view](const QString& script) {
    std::optional<QVariant> result;
    view->Browser()->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result.value_or(QVariant());
  };
  Check(QTest::qWaitFor([&] { return !picker.wb1.Busy() && picker.wb1.Document(); }, 30000) &&
            QTest::qWaitFor([&] { return evaluate("document.readyState") == "complete"; }, 10000),
        "the diagram's page loaded");
  const QVariantList xy =
      evaluate(QString::fromStdString("(function(){var r=document.querySelector('svg "
                                      "[data-group=\"" +
                                      group +
                                      "\"]').getBoundingClientRect();"
                                      "return [r.x+r.width/2,r.y+r.height/2];})()"))
          .toList();
  Check(xy.size() == 2, "the drawing has the panel " + group);
  if (xy.size() != 2) return;
  const QPoint at(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
  QWidget* page = view->Browser()->focusProxy();
  QTest::mouseMove(page, at);
  QTest::qWait(300); // the engine paints the lit panel
  Picture(runtime_.Window(picker), "diagram-butterfly.png", "the vehicle diagram");
  // A click at once after a load may be dropped by the engine: again until
  // the window goes.
  for (int attempt = 0; attempt < 5 && picker.Visible(); ++attempt) {
    QTest::mouseClick(page, Qt::LeftButton, {}, at);
    (void)QTest::qWaitFor([&] { return !picker.Visible(); }, 2000);
  }
  Step("Clicked the " + group + " panel on the drawing.");
}

void Demo::PartsSession(parts::frmParts& form) {
  namespace sel = parts::col::sel;
  namespace cat = parts::col::cat;
  Check(QTest::qWaitForWindowActive(runtime_.Window(form)), "the parts editor is active");
  Step("The parts editor opened in edit mode: " + std::to_string(form.FGSelectedParts.Rows() - 1) +
       " parts on the quote; parts priced with the markups before the current ones are repriced.");
  Step("The totals strip reads: " + Strip(form));
  Picture(runtime_.Window(form), "parts-edit.png", "the parts editor");

  hands_.ClickCell(form.FGSelectedParts, 1, sel::kType);
  const std::string part = form.FGSelectedParts.TextMatrix(1, sel::kDescription);
  const std::string before = form.FGSelectedParts.TextMatrix(1, sel::kMarkup);
  hands_.Key(Qt::Key_F2);
  Check(form.LV1.Visible(), "F2 dropped the part-type list down");
  Picture(runtime_.Window(form), "parts-cell-editor.png", "the part-type list");
  hands_.Key(Qt::Key_X);
  Step("On " + part + ": F2 dropped the part-type list down, X picked eXchange: type \"" +
       form.FGSelectedParts.TextMatrix(1, sel::kType) + "\", price with markup " + before + " -> " +
       form.FGSelectedParts.TextMatrix(1, sel::kMarkup) + ".");

  const std::string group = "GRILLE";
  bool picked = false;
  // A diagram that cannot be shown says so in a message box: the demo
  // reads it out and goes on.
  std::string said;
  runtime_.QueueMessageBox([&said](QMessageBox& box) {
    said = box.text().toStdString();
    QTest::keyClick(&box, Qt::Key_Return);
  });
  runtime_.QueueModal([this, group, &picked](forms::Form& shown) {
    PickOnDiagram(static_cast<diagram::frmButterfly&>(shown), group);
    picked = !shown.Visible();
  });
  hands_.Click(form.cmdSearch(0));
  Check(said.empty(), "the diagram was shown (it said: " + said + ")");
  Check(picked, "the diagram handed the " + group + " panel back");
  Step("The group search opened the vehicle diagram; back in the editor, " +
       std::to_string(form.fgSearch.Visible() ? form.fgSearch.Rows() - 1 : 0) +
       " parts of the group " + group + " are listed.");
  Picture(runtime_.Window(form), "parts-search.png", "the diagram group's parts");
  if (form.fgSearch.Visible() && form.fgSearch.Rows() > 1) {
    const int parts = form.FGSelectedParts.Rows();
    const std::string found = form.fgSearch.TextMatrix(1, cat::kDescription);
    hands_.ClickCell(form.fgSearch, 1, cat::kDescription, true);
    Check(form.FGSelectedParts.Rows() == parts + 1, "the part was added");
    Step("Double-clicked " + found + ": added at " +
         form.FGSelectedParts.TextMatrix(form.FGSelectedParts.Rows() - 1, sel::kMarkup) +
         " with the new-part markup.");
    hands_.Key(Qt::Key_Escape);
  }
  Step("The totals strip reads: " + Strip(form));
  Step("Closed the editor: the parts are written into the quote's record set.");
  hands_.Click(form.cmdClose);
}

void Demo::ViewSession(labour::frmLabour& form) {
  Step("The labour editor opened in view mode: the lines only, nothing to change.");
  Picture(runtime_.Window(form), "labour-view.png", "the labour editor in view mode");
  hands_.Click(form.cmdClose);
}

int Demo::Run() {
  std::filesystem::create_directories(folder_);
  window_.show();
  Check(QTest::qWaitForWindowExposed(&window_), "the main window shows");
  const std::string quote = window_.CurrentQuote();
  out_ << "Belvane Quote, scripted demo on quote " << quote << "\n";
  PrintQuote("before");
  Picture(&window_, "quote-host.png", "the demo host");

  OnLabourEditor([this](labour::frmLabour& form) { EditSession(form); });
  Step("Clicked Edit labour on quote " + quote + ".");
  QTest::mouseClick(window_.EditLabourButton(), Qt::LeftButton);
  Step("Back in the host: " + window_.statusBar()->currentMessage().toStdString());
  Check(!host::gbLabourFormLoaded, "the labour editor is closed");
  Picture(&window_, "quote-host-after.png", "the demo host after the edit");

  Step("The host's totals: " + Totals(window_.Store(), window_.CurrentQuote()));

  runtime_.QueueModal(
      [this](forms::Form& form) { PartsSession(static_cast<parts::frmParts&>(form)); });
  Step("Clicked Edit parts.");
  QTest::mouseClick(window_.EditPartsButton(), Qt::LeftButton);
  Step("Back in the host: " + window_.statusBar()->currentMessage().toStdString());
  Check(!host::gbPartsFormLoaded, "the parts editor is closed");

  OnLabourEditor([this](labour::frmLabour& form) { ViewSession(form); });
  Step("Clicked View labour.");
  QTest::mouseClick(window_.ViewLabourButton(), Qt::LeftButton);

  const std::string pdf = (std::filesystem::path(folder_) / (quote + ".pdf")).string();
  Check(window_.ExportPdf(QString::fromStdString(pdf)), "the quote was exported");
  Step("File > Export PDF: " + window_.statusBar()->currentMessage().toStdString());

  PrintQuote("after");
  out_ << "Pictures are in " << std::filesystem::absolute(folder_).string() << "\n";
  if (!runtime_.UnhandledErrors().empty()) {
    for (const auto& e : runtime_.UnhandledErrors())
      out_ << "  !! " << e.where << ": error " << e.number << ": " << e.description << "\n";
    ++failures_;
  }
  if (failures_) out_ << failures_ << " step(s) did not do what they should.\n";
  return failures_ == 0 ? 0 : 1;
}

} // namespace

int RunScriptedDemo(QuoteWindow& window, qt::QtRuntime& runtime, const std::string& folder,
                    std::ostream& out) {
  runtime.ShowHandlerErrors(false);
  Demo demo(window, runtime, folder, out);
  return demo.Run();
}

} // namespace belvane::quote
