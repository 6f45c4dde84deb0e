/*
 * Plays a scripted session on a QuoteWindow with key and mouse events sent straight to the
 * widgets, and reports each step. RunScriptedDemo turns off the runtime's handler-error display
 * and hands over to Demo::Run, which shows the host, clicks Edit labour, Edit parts and View
 * labour in turn, exports a PDF and prints the quote before and after. Each editor comes up modal,
 * so its session is queued with the runtime's QueueModal before the click that opens it, and
 * message boxes are answered through QueueMessageBox in the same way. Hands makes the events,
 * Controls finds form controls by name and records those it lacks, and WaitFor keeps the event
 * loop running while a condition is polled. Every Step is numbered and printed, every failed Check
 * is printed and counted, and any failure gives exit status 1.
 */
#include "scripted_demo.hpp"

#include "quote_summary.hpp"
#include "quote_window.hpp"

// Of the component, only what a host gets installed (cmake/PublicHeaders.txt):
// the tour plays the editors as any host can.
#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "qt/qt_runtime.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <optional>

namespace belvane::quote {

namespace {

// The columns the tour reads, as docs/host-guide.md lists them for a
// scripted host.
namespace labour_col {
constexpr int kItemNo = 0;
constexpr int kDescription = 1;
// The R&R hours column: a double-click on it adds a catalogue item, and the typed hours land in
// it.
constexpr int kRRHours = 2;
// The report-only flag column, where Enter is expected to move the cursor after the hours are
// typed.
constexpr int kRRReport = 3;
} // namespace labour_col
namespace parts_col {
constexpr int kDescription = 1; // of the catalogue's parts and the quote's
constexpr int kType = 3;        // of the quote's parts
constexpr int kMarkup = 6;      // the quote's price with markup
} // namespace parts_col
// A ticked flag cell (drawn in the flag font).
constexpr const char* kTicked = "R";

// Runs the event loop until `done` holds or `ms` milliseconds have passed;
// whether it holds.
bool WaitFor(const std::function<bool()>& done, int ms) {
  // A condition that already holds returns at once, without starting a loop.
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  // The timer fires every 10 ms, and the loop quits once the condition holds or `ms` has passed,
  // so the wait overruns by about one poll at most. The lambda captures loop, poll and clock by
  // reference; they stay in this frame until exec returns.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() >= ms) loop.quit();
  });
  poll.start(10);
  loop.exec();
  // The condition is read once more after the loop, so a timeout gives false unless it came true
  // at the last poll.
  return done();
}
// A condition that never holds makes WaitFor run for the full `ms` while still handling events
// such as painting.
void Wait(int ms) {
  (void)WaitFor([] { return false; }, ms);
}
bool WaitActive(QWidget* window) {
  // A null window gives false without waiting; otherwise the wait for activation is capped at 5 s.
  return window && WaitFor([window] { return window->isActiveWindow(); }, 5000);
}

// A shown top-level window by its name (a form's window is named as the
// form: "frmStatus").
QWidget* ShownWindow(const char* name) {
  // topLevelWidgets also lists hidden windows, so only a visible one counts, and the first match
  // is returned.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

// The user's hands: keys to the widget with the focus, clicks on widgets
// and on grid cells, as a person's would go, sent as the window system
// sends them.
class Hands {
public:
  // clock_ starts here and feeds the timestamps of the mouse events.
  explicit Hands(qt::QtRuntime& runtime) : runtime_(runtime) { clock_.start(); }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    KeyTo(QApplication::focusWidget(), key, modifiers);
  }
  void KeyTo(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QString text;
    // The text the event carries: a letter is lower case unless Shift is held, so Key_X alone
    // gives "x". Other printable ASCII keys carry their own code, Return carries "\r" and Escape
    // carries 0x1b. Any other key, such as F2, carries no text.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
      text = QChar(
          static_cast<char16_t>((modifiers & Qt::ShiftModifier ? 'A' : 'a') + (key - Qt::Key_A)));
    else if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
      text = QChar(static_cast<char16_t>(key));
    else if (key == Qt::Key_Return)
      text = QStringLiteral("\r");
    else if (key == Qt::Key_Escape)
      text = QChar(char16_t{0x1b});
    // With no widget (no focus when called through Key) nothing is sent.
    if (!widget) return;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    // The QPointer turns null if the widget is deleted while the press is handled, so the release
    // is skipped.
    const QPointer<QWidget> alive(widget);
    QCoreApplication::sendEvent(widget, &press);
    // The press may have closed the window (Enter on a message box).
    if (alive) {
      QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
      QCoreApplication::sendEvent(widget, &release);
    }
  }
  void Type(const QString& text) {
    // The focus widget is looked up again for each character, so typing follows focus if it moves,
    // and it stops at the first character that finds no focus.
    for (const QChar c : text) {
      const char16_t u = c.toUpper().unicode();
      QWidget* focused = QApplication::focusWidget();
      if (!focused) return;
      // The key code comes from the upper-case character, which matches Qt::Key for ASCII letters,
      // digits and signs. For example 'd' gives 0x44, which is Key_D, with text "d".
      const Qt::Key key = static_cast<Qt::Key>(u);
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(focused, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(focused, &release);
    }
  }
  // The runtime maps the form control to its Qt widget, and the click lands in that widget's
  // middle.
  void Click(const forms::Control& control) { ClickAt(runtime_.Widget(control)); }
  // A left click at `at` in `widget` (its middle when not given); `twice`
  // makes it a double click.
  void ClickAt(QWidget* widget, std::optional<QPoint> at = {}, bool twice = false) {
    if (!widget) return;
    const QPoint p = at.value_or(widget->rect().center());
    Mouse(widget, QEvent::MouseButtonPress, p);
    Mouse(widget, QEvent::MouseButtonRelease, p);
    // A double click adds a second press, then the double-click event, then the release, after the
    // first click.
    if (twice) {
      Mouse(widget, QEvent::MouseButtonPress, p);
      Mouse(widget, QEvent::MouseButtonDblClick, p);
      Mouse(widget, QEvent::MouseButtonRelease, p);
    }
  }
  void MoveTo(QWidget* widget, QPoint at) { Mouse(widget, QEvent::MouseMove, at); }
  // Clicks a cell of a grid (row 0 is the titles, so the table's row is one
  // less); false when the cell is not in view.
  bool ClickCell(const forms::FlexGrid& grid, int row, int col, bool twice = false) {
    QWidget* widget = runtime_.Widget(grid);
    auto* table = widget ? widget->findChild<QAbstractItemView*>() : nullptr;
    // A grid row r is model row r - 1, so row 0 (the titles) and anything below it are refused.
    if (!table || !table->model() || row < 1) return false;
    const QRect cell = table->visualRect(table->model()->index(row - 1, col));
    // QRect::contains(QRect) needs the whole cell inside the viewport, so a cell that is partly
    // scrolled away also gives false.
    if (!cell.isValid() || !table->viewport()->rect().contains(cell)) return false;
    // visualRect is in viewport coordinates, which is why the click goes to the viewport and not
    // to the table.
    ClickAt(table->viewport(), cell.center(), twice);
    return true;
  }

private:
  void Mouse(QWidget* widget, QEvent::Type type, QPoint at) {
    // The left button counts as held during a press or double-click event and as released during a
    // release or move.
    const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // Timestamps grow by the elapsed time plus 20 ms per event, so each event is later than the
    // one before. For example, the third event at 100 ms elapsed is stamped 160.
    event.setTimestamp(static_cast<quint64>(clock_.elapsed()) + (++events_) * 20);
    QCoreApplication::sendEvent(widget, &event);
  }

  qt::QtRuntime& runtime_;
  QElapsedTimer clock_;
  quint64 events_ = 0;
};

// The controls of an editor the tour plays, found by name; a control the
// form lacks is named in `missing`.
class Controls {
public:
  explicit Controls(forms::Form& form) : form_(form) {}
  template <class T> T* Get(const char* name, int index = -1) {
    // The dynamic_cast means a control of the wrong type counts as missing, just like an absent
    // one.
    auto* control = dynamic_cast<T*>(form_.FindControl(name, index));
    // Missing names are joined with ", ", with no separator before the first.
    if (!control) missing += std::string(missing.empty() ? "" : ", ") + name;
    return control;
  }
  // Empty when every Get so far found a control of the wanted type.
  std::string missing;

private:
  forms::Form& form_;
};

// Holds references to the host window, runtime and output stream, which must outlive it. step_
// numbers the steps across all sessions and failures_ counts failed checks.
class Demo {
public:
  Demo(QuoteWindow& window, qt::QtRuntime& runtime, std::string folder, std::ostream& out)
      : window_(window), runtime_(runtime), folder_(std::move(folder)), out_(out), hands_(runtime) {
  }

  int Run();

private:
  // Steps are numbered from 1 in the order they are printed.
  void Step(const std::string& what) { out_ << "  " << ++step_ << ". " << what << "\n"; }
  // Returns `ok` so that a caller can write `if (!Check(...)) return;` to end a session early.
  bool Check(bool ok, const std::string& what) {
    if (!ok) {
      out_ << "  !! " << what << "\n";
      ++failures_;
    }
    return ok;
  }
  void Picture(QWidget* window, const std::string& name, const std::string& what) {
    // A null window (for example a status box that is not shown) is skipped with no output; a save
    // that fails counts as a failure.
    if (!window) return;
    const std::string path = (std::filesystem::path(folder_) / name).string();
    if (qt::WindowPicture(*window).save(QString::fromStdString(path)))
      out_ << "     picture of " << what << ": " << path << "\n";
    else
      Check(false, "could not write " + path);
  }
  void PrintQuote(const std::string& when);
  void EditSession(forms::Form& form);
  void ViewSession(forms::Form& form);
  void PartsSession(forms::Form& form);
  void PickOnDiagram(forms::Form& picker, const std::string& group);
  // The totals strip under an editor window, as the estimator reads it (its
  // lines joined by " / ").
  std::string Strip(forms::Form& form) {
    // Pending events are processed first so the label shows the latest edit; an editor without a
    // "RunningTotals" label gives "".
    QCoreApplication::processEvents();
    QWidget* window = runtime_.Window(form);
    auto* strip = window ? window->findChild<QLabel*>("RunningTotals") : nullptr;
    return strip ? strip->text().replace('\n', " / ").toStdString() : std::string();
  }
  // Plays `session` in the editor the next button click opens, once its
  // window is active.
  void OnEditor(const std::string& what, const std::function<void(forms::Form&)>& session) {
    // The session is queued before the button click and runs on the editor's form once the runtime
    // brings the modal editor up, so a failed activation check is counted but the session still
    // runs.
    runtime_.QueueModal([this, what, session](forms::Form& form) {
      Check(WaitActive(runtime_.Window(form)), "the " + what + " is active");
      session(form);
    });
  }
  // Whether an editor's window is gone once the host has it back.
  void CheckClosed(const char* name, const std::string& what) {
    // Processing events first lets a window that has just closed finish hiding before it is looked
    // up by name.
    QCoreApplication::processEvents();
    Check(ShownWindow(name) == nullptr, "the " + what + " is closed");
  }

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
  // The totals are read from the stored quote, so they show what the editors wrote, in three parts
  // separated by four spaces.
  const StoredQuote quote = LoadStoredQuote(store, qtnno);
  return editor::LabourTotalsText(quote.totals) + "    " + editor::PartsTotalsText(quote.totals) +
         "    Quote total " + Hours(quote.totals.Total());
}

void Demo::PrintQuote(const std::string& when) {
  // The summary is read from the store, so "after" shows only what the editors saved.
  const QuoteSummary summary = StoredSummary(window_.Store(), window_.CurrentQuote());
  out_ << "\nQuote " << window_.CurrentQuote() << " " << when << ":\n";
  if (summary.lines.empty()) out_ << "  (no labour lines)\n";
  // A report-only line prints "report only" in place of its amount.
  for (const SummaryLine& line : summary.lines)
    out_ << "  " << line.itemNo << "  " << line.description << "  "
         << kOperationNames[line.operation] << "  " << Hours(line.hours) << " h at "
         << Hours(line.rate) << "  " << (line.reportOnly ? "report only" : Hours(line.Amount()))
         << "\n";
  out_ << "  " << editor::LabourTotalsText(summary.totals) << "\n\n";
}

void Demo::EditSession(forms::Form& form) {
  // Taken first, while the status box may still be up; when no frmStatus window is shown, Picture
  // does nothing.
  Picture(ShownWindow("frmStatus"), "status-box.png", "the status box");
  Controls find(form);
  auto* selected = find.Get<forms::FlexGrid>("FGSelectedLabour");
  auto* search = find.Get<forms::TextBox>("txtSearch");
  auto* found = find.Get<forms::FlexGrid>("fgSearch");
  auto* erase = find.Get<forms::CommandButton>("cmdDelete");
  auto* close = find.Get<forms::CommandButton>("cmdClose");
  // The catalogue grid of the schedule shown.
  forms::FlexGrid* list = nullptr;
  std::string schedule;
  // The four schedule options share one name with indexes 0 to 3, and the checked one picks the
  // catalogue grid of the same index. If several are set the last one wins; if none is set, list
  // stays null and the check below fails.
  for (int i = 0; i < 4; ++i)
    if (auto* option = find.Get<forms::OptionButton>("optSchedule", i); option && option->Value()) {
      list = find.Get<forms::FlexGrid>("FGLabourItems", i);
      schedule = option->Caption();
    }
  if (!Check(find.missing.empty() && list,
             "the labour editor has its controls (" + find.missing + ")"))
    return;
  Step("The labour editor opened in edit mode on schedule " + schedule + ".");
  Picture(runtime_.Window(form), "labour-edit.png", "the labour editor");

  // The first catalogue item not on the quote yet whose R&R hours can be
  // taken.
  namespace col = labour_col;
  // Scans the quote's lines from row 1 (past the titles), matching on item number.
  const auto onQuote = [selected](const std::string& itemNo) {
    for (int r = 1; r < selected->Rows(); ++r)
      if (selected->TextMatrix(r, col::kItemNo) == itemNo) return true;
    return false;
  };
  int row = 0;
  // Takes the first row whose R&R cell is not grey, not empty and not already on the quote; row 0
  // is the titles, so row == 0 means none was found.
  for (int r = 1; r < list->Rows() && row == 0; ++r)
    if (list->CellStyleAt(r, col::kRRHours).backColor != grid::kGrey &&
        !list->TextMatrix(r, col::kRRHours).empty() && !onQuote(list->TextMatrix(r, col::kItemNo)))
      row = r;
  if (!Check(row > 0, "the catalogue has an item with R&R hours that is not on the quote")) return;
  const std::string item =
      list->TextMatrix(row, col::kItemNo) + " " + list->TextMatrix(row, col::kDescription);
  Check(hands_.ClickCell(*list, row, col::kRRHours, true), "the catalogue item is in view");
  Step("Double-clicked the R&R hours of catalogue item " + item +
       ": a new line, with the editor open on its hours.");
  // Two and a half hours as the estimator types them: with the decimal sign
  // the catalogue's hours are shown with.
  QString sign = QLocale::system().decimalPoint();
  for (const char c : list->TextMatrix(row, col::kRRHours))
    if (c == '.' || c == ',') sign = QChar(c);
  const QString hours = "2" + sign + "5";
  hands_.Type(hours);
  Picture(runtime_.Window(form), "labour-cell-editor.png", "the in-cell editor");
  hands_.Key(Qt::Key_Return);
  // The line's row is read after Enter, from the grid's current row, which is the new line's.
  const int line = selected->Row();
  Step("Typed " + hours.toStdString() + " and Enter: the hours read " +
       selected->TextMatrix(line, col::kRRHours) + ".");
  Check(selected->Col() == col::kRRReport, "Enter moved on to the report-only flag");
  // The first Space ticks the flag and the second clears it, so the line ends up charged.
  hands_.Key(Qt::Key_Space);
  Step(std::string("Space on the R&R report-only flag: ") +
       (selected->TextMatrix(line, col::kRRReport) == kTicked ? "ticked" : "not ticked") + ".");
  hands_.Key(Qt::Key_Space);
  Step("Space again: the line is charged again.");

  // The click gives the search box the focus, so the typed text and Enter go to it.
  hands_.Click(*search);
  hands_.Type("door");
  hands_.Key(Qt::Key_Return);
  // Rows() - 1 leaves out the title row.
  Step("Searched the schedule for \"door\": " + std::to_string(found->Rows() - 1) +
       " items found.");
  Picture(runtime_.Window(form), "labour-search.png", "a search result");
  // The first result is taken only when it has an item number.
  if (found->Rows() > 1 && !found->TextMatrix(1, col::kItemNo).empty()) {
    hands_.ClickCell(*found, 1, col::kDescription, true);
    Step("Double-clicked the first result, " + found->TextMatrix(1, col::kDescription) +
         ": added with its hours.");
    hands_.Key(Qt::Key_Escape);
    hands_.Key(Qt::Key_Return);
  }

  bool told = false;
  // Queued before the search that should bring the box up. `told` lives in this frame and is only
  // set while Key(Return) below runs. Return on the box closes it, and KeyTo skips the release if
  // the box was deleted.
  runtime_.QueueMessageBox([this, &told](QMessageBox& box) {
    Picture(&box, "message-box.png", "a message box");
    Step("The editor said \"" + box.text().toStdString() + "\" (" +
         box.windowTitle().toStdString() + "); pressed OK.");
    told = true;
    hands_.KeyTo(&box, Qt::Key_Return);
  });
  hands_.Click(*search);
  // Ctrl+A selects the earlier "door", so the typed "zzz" replaces it.
  hands_.Key(Qt::Key_A, Qt::ControlModifier);
  hands_.Type("zzz");
  Step("Searched the schedule for \"zzz\", a text no item holds.");
  hands_.Key(Qt::Key_Return);
  Check(told, "the search for \"zzz\" said that nothing was found");
  // The offscreen platform gives the window the keyboard back only when told.
  runtime_.Window(form)->activateWindow();
  Check(WaitActive(runtime_.Window(form)), "the labour editor is active again");

  if (selected->Rows() > 2) {
    const std::string first =
        selected->TextMatrix(1, col::kItemNo) + " " + selected->TextMatrix(1, col::kDescription);
    const int rows = selected->Rows();
    hands_.ClickCell(*selected, 1, col::kItemNo);
    hands_.Click(*erase);
    Step("Deleted the line " + first + ": " + std::to_string(selected->Rows() - 1) +
         " lines left.");
    hands_.Key(Qt::Key_E, Qt::AltModifier); // to the selected lines: Ctrl+Z is not a text box's
    hands_.Key(Qt::Key_Z, Qt::ControlModifier);
    Step("Alt+E, then Ctrl+Z took the deletion back: " + std::to_string(selected->Rows() - 1) +
         " lines, " + selected->TextMatrix(1, col::kItemNo) + " is line 1 again.");
    // Undo must restore the row count from before the deletion, and redo must take it one lower
    // again.
    Check(selected->Rows() == rows, "Ctrl+Z brought the line back");
    hands_.Key(Qt::Key_Y, Qt::ControlModifier);
    Step("Ctrl+Y deleted it again.");
    Check(selected->Rows() == rows - 1, "Ctrl+Y deleted the line again");
  }
  Step("The totals strip reads: " + Strip(form));
  // Printed before the click because the click closes the editor and ends its modal session.
  Step("Closed the editor: the lines are written into the quote's record set.");
  hands_.Click(*close);
}

void Demo::PickOnDiagram(forms::Form& picker, const std::string& group) {
  Check(WaitActive(runtime_.Window(picker)), "the diagram is active");
  // The browser control's widget is either the web view itself or a widget holding one.
  auto* browserControl = dynamic_cast<forms::WebBrowser*>(picker.FindControl("wb1"));
  QWidget* widget = browserControl ? runtime_.Widget(*browserControl) : nullptr;
  auto* view = qobject_cast<QWebEngineView*>(widget);
  if (!view && widget) view = widget->findChild<QWebEngineView*>();
  if (!Check(view != nullptr, "the diagram shows its web page")) return;
  // runJavaScript answers asynchronously, so evaluate keeps the loop running for up to 10 s and
  // gives an invalid QVariant when no answer came.
  const auto evaluate = [view](const QString& script) {
    std::optional<QVariant> result;
    view->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
    (void)WaitFor([&] { return result.has_value(); }, 10000);
    return result.value_or(QVariant());
  };
  // Waits up to 30 s for the control to stop being busy and have a document, then up to 10 s for
  // readyState "complete".
  Check(WaitFor([&] { return !browserControl->Busy() && browserControl->Document(); }, 30000) &&
            WaitFor([&] { return evaluate("document.readyState") == "complete"; }, 10000),
        "the diagram's page loaded");
  // Returns the centre of the first element inside an svg whose data-group equals `group`, in page
  // coordinates. When there is no such element the script throws and no two-item list comes back,
  // so the check below fails.
  const QVariantList xy =
      evaluate(QString::fromStdString("(function(){var r=document.querySelector('svg "
                                      "[data-group=\"" +
                                      group +
                                      "\"]').getBoundingClientRect();"
                                      "return [r.x+r.width/2,r.y+r.height/2];})()"))
          .toList();
  if (!Check(xy.size() == 2, "the drawing has the panel " + group)) return;
  const QPoint at(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
  // Events go to the view's focus proxy when it has one, the widget that takes the page's input.
  QWidget* page = view->focusProxy() ? view->focusProxy() : view;
  // The move comes first so that the page lights the panel under the pointer before the picture is
  // taken.
  hands_.MoveTo(page, at);
  Wait(300); // the engine paints the lit panel
  Picture(runtime_.Window(picker), "diagram-butterfly.png", "the vehicle diagram");
  // A click at once after a load may be dropped by the engine: again until
  // the window goes.
  for (int attempt = 0; attempt < 5 && picker.Visible(); ++attempt) {
    hands_.ClickAt(page, at);
    (void)WaitFor([&] { return !picker.Visible(); }, 2000);
  }
  Step("Clicked the " + group + " panel on the drawing.");
}

void Demo::PartsSession(forms::Form& form) {
  namespace col = parts_col;
  Controls find(form);
  auto* selected = find.Get<forms::FlexGrid>("FGSelectedParts");
  auto* types = find.Get<forms::ListView>("LV1");
  auto* found = find.Get<forms::FlexGrid>("fgSearch");
  // Index 0 of the cmdSearch array is the button that opens the vehicle diagram.
  auto* diagram = find.Get<forms::CommandButton>("cmdSearch", 0);
  auto* close = find.Get<forms::CommandButton>("cmdClose");
  if (!Check(find.missing.empty(), "the parts editor has its controls (" + find.missing + ")"))
    return;
  Step("The parts editor opened in edit mode: " + std::to_string(selected->Rows() - 1) +
       " parts on the quote; parts priced with the markups before the current ones are repriced.");
  Step("The totals strip reads: " + Strip(form));
  Picture(runtime_.Window(form), "parts-edit.png", "the parts editor");

  hands_.ClickCell(*selected, 1, col::kType);
  const std::string part = selected->TextMatrix(1, col::kDescription);
  const std::string before = selected->TextMatrix(1, col::kMarkup);
  hands_.Key(Qt::Key_F2);
  Check(types->Visible(), "F2 dropped the part-type list down");
  Picture(runtime_.Window(form), "parts-cell-editor.png", "the part-type list");
  // X with no modifier sends "x", which the step text reads as the choice of eXchange.
  hands_.Key(Qt::Key_X);
  Step("On " + part + ": F2 dropped the part-type list down, X picked eXchange: type \"" +
       selected->TextMatrix(1, col::kType) + "\", price with markup " + before + " -> " +
       selected->TextMatrix(1, col::kMarkup) + ".");

  // Must equal a data-group attribute in the diagram's drawing for PickOnDiagram to find the
  // panel.
  const std::string group = "GRILLE";
  bool picked = false;
  // A diagram that cannot be shown says so in a message box: the demo
  // reads it out and goes on.
  std::string said;
  // Both handlers are queued before the click: the message box one for a diagram that cannot be
  // shown, the modal one for the picker. An empty `said` means no box came up.
  runtime_.QueueMessageBox([this, &said](QMessageBox& box) {
    said = box.text().toStdString();
    hands_.KeyTo(&box, Qt::Key_Return);
  });
  runtime_.QueueModal([this, group, &picked](forms::Form& shown) {
    PickOnDiagram(shown, group);
    // The picker counts as having handed the panel back once its form is no longer visible.
    picked = !shown.Visible();
  });
  hands_.Click(*diagram);
  Check(said.empty(), "the diagram was shown (it said: " + said + ")");
  Check(picked, "the diagram handed the " + group + " panel back");
  Step("The group search opened the vehicle diagram; back in the editor, " +
       std::to_string(found->Visible() ? found->Rows() - 1 : 0) + " parts of the group " + group +
       " are listed.");
  Picture(runtime_.Window(form), "parts-search.png", "the diagram group's parts");
  if (found->Visible() && found->Rows() > 1) {
    const int parts = selected->Rows();
    const std::string name = found->TextMatrix(1, col::kDescription);
    hands_.ClickCell(*found, 1, col::kDescription, true);
    // Only the row count is checked; the new part's markup is then read from the last row.
    Check(selected->Rows() == parts + 1, "the part was added");
    Step("Double-clicked " + name + ": added at " +
         selected->TextMatrix(selected->Rows() - 1, col::kMarkup) + " with the new-part markup.");
    hands_.Key(Qt::Key_Escape);
  }
  Step("The totals strip reads: " + Strip(form));
  Step("Closed the editor: the parts are written into the quote's record set.");
  hands_.Click(*close);
}

void Demo::ViewSession(forms::Form& form) {
  Step("The labour editor opened in view mode: the lines only, nothing to change.");
  Picture(runtime_.Window(form), "labour-view.png", "the labour editor in view mode");
  // Closes the view only when cmdClose is found, with no check.
  if (auto* close = dynamic_cast<forms::CommandButton*>(form.FindControl("cmdClose")))
    hands_.Click(*close);
}

int Demo::Run() {
  // Makes the folder for the pictures and the PDF; std::filesystem throws when this fails.
  std::filesystem::create_directories(folder_);
  window_.show();
  // The host counts as shown once its native window exists and is exposed, within 5 s.
  Check(WaitFor([this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); },
                5000),
        "the main window shows");
  // The quote number is read once and then used for the steps and the PDF's name.
  const std::string quote = window_.CurrentQuote();
  out_ << "Belvane Quote, scripted demo on quote " << quote << "\n";
  PrintQuote("before");
  Picture(&window_, "quote-host.png", "the demo host");

  OnEditor("labour editor", [this](forms::Form& form) { EditSession(form); });
  Step("Clicked Edit labour on quote " + quote + ".");
  hands_.ClickAt(window_.EditLabourButton());
  Step("Back in the host: " + window_.statusBar()->currentMessage().toStdString());
  // frmLabour and frmParts are the form names that ShownWindow matches.
  CheckClosed("frmLabour", "labour editor");
  Picture(&window_, "quote-host-after.png", "the demo host after the edit");

  Step("The host's totals: " + Totals(window_.Store(), window_.CurrentQuote()));

  OnEditor("parts editor", [this](forms::Form& form) { PartsSession(form); });
  Step("Clicked Edit parts.");
  hands_.ClickAt(window_.EditPartsButton());
  Step("Back in the host: " + window_.statusBar()->currentMessage().toStdString());
  CheckClosed("frmParts", "parts editor");

  OnEditor("labour editor", [this](forms::Form& form) { ViewSession(form); });
  Step("Clicked View labour.");
  hands_.ClickAt(window_.ViewLabourButton());

  // The PDF is written into the pictures folder and named after the quote number.
  const std::string pdf = (std::filesystem::path(folder_) / (quote + ".pdf")).string();
  Check(window_.ExportPdf(QString::fromStdString(pdf)), "the quote was exported");
  Step("File > Export PDF: " + window_.statusBar()->currentMessage().toStdString());

  PrintQuote("after");
  out_ << "Pictures are in " << std::filesystem::absolute(folder_).string() << "\n";
  // Unhandled handler errors are all printed but count as a single failure, however many there
  // are.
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
  // Handler errors are not put up in a box, which nothing in the script would answer; Run prints
  // what UnhandledErrors holds at the end.
  runtime.ShowHandlerErrors(false);
  Demo demo(window, runtime, folder, out);
  return demo.Run();
}

} // namespace belvane::quote
