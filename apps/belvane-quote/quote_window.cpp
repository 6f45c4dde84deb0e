/*
 * The main window lists the store's quotes on the left and shows the selected quote's header,
 * labour lines, parts and totals on the right; its menus open the editors, print, export, change
 * or create headers, show history and switch databases. Reload reads the list and keeps the
 * selection, and ShowQuote rebuilds the right side from one LoadStoredQuote read whenever the
 * selection changes. A timer calls FollowDatabase, which reloads only when the store reports a
 * change elsewhere and no editor session is open, and which asks less often while the database
 * fails. Each action ends in Report, which keeps its message so the status bar shows it again
 * after menu tips clear it. store_ points either at the store given to the constructor or at
 * opened_ once OpenDatabase succeeds.
 */
#include "quote_window.hpp"

#include "entry/cforms.hpp"
#include "forms/runtime.hpp"
#include "history_dialog.hpp"
#include "qt/qt_runtime.hpp"
#include "quote_dialogs.hpp"
#include "quote_header_dialog.hpp"
#include "quote_print.hpp"
#include "quote_summary.hpp"
#include "quote_widgets.hpp"
#include "quotes/edit_session.hpp"
#include "quotes/quote_store.hpp"
#include "text/error.hpp"
#include "text/number.hpp"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#ifndef BELVANE_VERSION
// A build without a version gives an empty string, so About shows the name with nothing after it.
#define BELVANE_VERSION ""
#endif

namespace belvane::quote {

namespace {

constexpr const char* kAppName = "Belvane Quote";

// "quotes.db - Belvane Quote": the database in the caption (a shared one as
// its database and server), the program's name last (the window system
// adds it only when the caption lacks it).
QString Caption(const data::QuoteStore& store) {
  // A local database is named by its file name only; a shared one by its Where() text with the
  // leading "Quote database " removed.
  QString where = QFileInfo(Q(store.Path())).fileName();
  if (store.IsShared()) {
    where = Q(store.Where());
    where.remove(QRegularExpression("^Quote database "));
  }
  return where + QString::fromUtf8(" \u2014 ") + kAppName;
}

// The rows of the totals: the three labour operations, the report-only hours,
// labour, the parts at cost and with markup, their margin, and the quote's
// total.
constexpr int kTotalRows = 9;
// Row 4 of the nine is "Labour", and it is set in bold together with the last row. The row order
// in ShowQuote must match these constants.
constexpr int kLabourTotalRow = 4;

} // namespace

// headers is kept in the same order as the rows of quotes_, so a row index is an index into it;
// CurrentQuote and SelectQuote depend on that.
struct QuoteWindow::State {
  CForms forms;
  std::vector<data::QuoteHeader> headers;
};

QuoteWindow::~QuoteWindow() = default;

CForms& QuoteWindow::Forms() { return state_->forms; }

int QuoteWindow::ShowHistory() {
  const std::string qtnno = CurrentQuote();
  // Without a selected quote, ShowHistory returns Rejected and opens no dialog.
  if (qtnno.empty()) return QDialog::Rejected;
  // Gives the keys back when ShowHistory returns, which is after the dialog has closed.
  const KeysBack keys(this);
  // When the dialog hands over a message, the callback reads the quotes again and then shows that
  // message.
  return ShowHistoryDialog(this, *store_, qtnno, [this](const std::string& message) {
    Reload();
    Report(message);
  });
}

QuoteWindow::QuoteWindow(data::QuoteStore& store, QWidget* parent)
    : QMainWindow(parent), store_(&store), state_(std::make_unique<State>()) {
  setObjectName("QuoteWindow");
  setWindowTitle(Caption(store));
  auto* splitter = new QSplitter(this);

  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->addWidget(Heading("Quotes", left));
  // Only the vehicle column stretches; the other two are sized to their contents once, in Reload.
  quotes_ = MakeTable({"Quote", "Customer", "Vehicle"}, left);
  quotes_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  quotes_->setAccessibleName("Quotes"); // what a screen reader reads, as its heading
  leftLayout->addWidget(quotes_);
  newQuoteButton_ = new QPushButton("&New quote...", left);
  newQuoteButton_->setToolTip("Make a new quote: its number, vehicle, schedule, rates and markups");
  auto* leftButtons = new QHBoxLayout;
  leftButtons->addWidget(newQuoteButton_);
  leftButtons->addStretch();
  leftLayout->addLayout(leftButtons);

  // The quote's side scrolls where the screen is too short for it whole
  // (a small screen, or a large scale): the window never outgrows the screen.
  auto* rightScroll = new FittedColumn(splitter);
  rightScroll->setObjectName("QuoteScroll");
  auto* right = new QWidget(rightScroll);
  auto* rightLayout = new QVBoxLayout(right);
  title_ = Heading("", right);
  QFont big = title_->font();
  // Scales the point size by 1.3, so a 10 pt font becomes 13 pt.
  big.setPointSizeF(big.pointSizeF() * 1.3);
  title_->setFont(big);
  vehicle_ = new QLabel(right);
  context_ = new QLabel(right);
  context_->setWordWrap(true);
  // The selected quote in one line: its place in the status bar would cut
  // off what the last session did.
  quoteStatus_ = new QLabel(right);
  quoteStatus_->setObjectName("QuoteStatus");
  quoteStatus_->setWordWrap(true); // whole on a narrow window too
  rightLayout->addWidget(title_);
  rightLayout->addWidget(vehicle_);
  rightLayout->addWidget(context_);
  rightLayout->addWidget(quoteStatus_);

  auto* buttons = new QHBoxLayout;
  editLabour_ = new QPushButton("&Edit labour...", right);
  viewLabour_ = new QPushButton("&View labour...", right);
  editParts_ = new QPushButton("Edit &parts...", right);
  viewParts_ = new QPushButton("Vie&w parts...", right);
  editLabour_->setToolTip("Open the labour editor on this quote; what you change is stored "
                          "when you close it");
  viewLabour_->setToolTip("Open the labour editor to look at this quote's labour lines");
  editParts_->setToolTip("Open the parts editor on this quote; what you change is stored when "
                         "you close it");
  viewParts_->setToolTip("Open the parts editor to look at this quote's parts");
  changeHeaderButton_ = new QPushButton("Change hea&der...", right);
  changeHeaderButton_->setToolTip("Change this quote's customer, schedule, rates and markups");
  // These same five buttons are enabled or disabled together in ShowQuote.
  for (QPushButton* b : {editLabour_, viewLabour_, editParts_, viewParts_, changeHeaderButton_})
    buttons->addWidget(b);
  buttons->addStretch();
  rightLayout->addLayout(buttons);

  rightLayout->addWidget(Heading("Labour lines", right));
  lines_ = MakeTable({"Item No", "Description", "Operation", "Hours", "Rate", "Amount"}, right);
  lines_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  lines_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  lines_->setSelectionMode(QAbstractItemView::NoSelection);
  lines_->setAccessibleName("Labour lines");
  // Lines and parts both have stretch 1, so extra height is shared between them, while the totals
  // keep their fixed height.
  rightLayout->addWidget(lines_, 1);
  rightLayout->addWidget(Heading("Parts", right));
  // The side tells a left part from a right one of the same item number.
  parts_ = MakeTable(
      {"Item No", "Description", "Side", "Type", "Qty", "Unit cost", "Price", "Line total"}, right);
  parts_->setAccessibleName("Parts");
  parts_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  parts_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  parts_->setSelectionMode(QAbstractItemView::NoSelection);
  rightLayout->addWidget(parts_, 1);
  rightLayout->addWidget(Heading("Totals", right));
  totals_ = MakeTable({"Category", "Hours", "Amount"}, right);
  totals_->setSelectionMode(QAbstractItemView::NoSelection);
  totals_->setAccessibleName("Totals");
  totals_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  totals_->setRowCount(kTotalRows);
  // Tall enough for the header, all nine rows and 4 px, so the totals never scroll: a 24 px header
  // with 22 px rows gives 24 + 198 + 4 = 226.
  totals_->setFixedHeight(totals_->horizontalHeader()->height() +
                          kTotalRows * totals_->verticalHeader()->defaultSectionSize() + 4);
  rightLayout->addWidget(totals_);
  // The lines and parts keep a few rows in view however short the window.
  for (QTableWidget* table : {lines_, parts_})
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            3 * table->verticalHeader()->defaultSectionSize() + 4);
  rightScroll->setWidget(right);
  // As wide as its widest row (the buttons), so the splitter gives the
  // quote's side its room and nothing on it is cut off.
  rightScroll->setMinimumWidth(right->minimumSizeHint().width() +
                               rightScroll->verticalScrollBar()->sizeHint().width());

  splitter->addWidget(left);
  splitter->addWidget(rightScroll);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  setCentralWidget(splitter);
  // The window opens at its designed size, or the screen's room where that
  // is less, so that nothing (the status bar, New quote) falls off the screen.
  const QSize designed(1140, 760);
  const QScreen* shown = screen();
  // boundedTo takes the smaller value in each direction: with 1366×728 available, the window opens
  // at 1140×728.
  resize(shown ? designed.boundedTo(shown->availableGeometry().size()) : designed);
  // On a narrow screen the quote list gives up its width first (down to
  // 36 % of the window): the quote's columns keep their headings.
  splitter->setSizes({std::clamp(width() - 640, width() * 36 / 100, 500), 640});

  connect(quotes_, &QTableWidget::itemSelectionChanged, this, [this] { ShowQuote(); });
  // Double-click does the same as Enter in the list: it edits the labour.
  connect(quotes_, &QTableWidget::cellDoubleClicked, this, [this] { OpenLabour(eEdit); });
  connect(editLabour_, &QPushButton::clicked, this, [this] { OpenLabour(eEdit); });
  connect(viewLabour_, &QPushButton::clicked, this, [this] { OpenLabour(eView); });
  connect(editParts_, &QPushButton::clicked, this, [this] { OpenParts(eEdit); });
  connect(viewParts_, &QPushButton::clicked, this, [this] { OpenParts(eView); });
  connect(newQuoteButton_, &QPushButton::clicked, this, [this] { NewQuote(); });
  connect(changeHeaderButton_, &QPushButton::clicked, this, [this] { ChangeHeader(); });
  // The filter lets Enter in the list open the labour editor (see eventFilter).
  quotes_->installEventFilter(this);

  // The status bar, all its width, says what the last editor session (or
  // database change) did.
  // Menus show their items' tips in the status bar and clear it after; what
  // the last session did comes back then.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    // A cleared status bar (a tip or a timed message ended) shows the last report again.
    if (message.isEmpty() && !lastReport_.isEmpty()) statusBar()->showMessage(lastReport_);
  });
  MakeMenus();

  // Reload fills the window before the first report, and the timer starts last, so its first tick
  // finds every widget built.
  Reload();
  Report("Enter edits the selected quote's labour. F1 lists the keys.");
  follow_ = new QTimer(this);
  follow_->setObjectName("FollowDatabase");
  connect(follow_, &QTimer::timeout, this, [this] { FollowDatabase(); });
  follow_->start(kFollowMs);
}

namespace {

// What a table shows, to tell whether a reading changed anything.
QString Shown(const QTableWidget& table) {
  // Each cell adds its text and a tab, and an empty cell adds the tab alone, so a cell that
  // becomes empty still changes the string.
  QString out;
  for (int r = 0; r < table.rowCount(); ++r)
    for (int c = 0; c < table.columnCount(); ++c)
      out += (table.item(r, c) ? table.item(r, c)->text() : QString()) + '\t';
  return out;
}

} // namespace

bool QuoteWindow::FollowDatabase() {
  // Returns false without reading anything while an editor session is open.
  if (session_) return false; // an editor is open: its close reads the quote again
  try {
    // The first tick after a failure reads everything again and restores the normal interval
    // without asking ChangedElsewhere. If that read throws, the catch below marks the trouble
    // again.
    if (!followTrouble_.isEmpty()) {
      followTrouble_.clear();
      follow_->setInterval(kFollowMs);
      Report("The quote database answers again; the quotes shown are read again.");
      Reload();
      return true;
    }
    // With no change reported elsewhere, nothing is read and the method returns false.
    if (!store_->ChangedElsewhere()) return false;
    const auto shown = [this] {
      return Shown(*quotes_) + Shown(*lines_) + Shown(*parts_) + Shown(*totals_) +
             quoteStatus_->text();
    };
    // A change elsewhere that alters nothing shown here (say, another quote's lines) reloads
    // without a message and returns false.
    const QString before = shown();
    // The estimator's place in the lines and parts stays.
    const int linesAt = lines_->verticalScrollBar()->value();
    const int partsAt = parts_->verticalScrollBar()->value();
    Reload();
    lines_->verticalScrollBar()->setValue(linesAt);
    parts_->verticalScrollBar()->setValue(partsAt);
    if (shown() == before) return false;
    // The message is shown for kChangeToldMs; when it ends, the status bar becomes empty and the
    // last report comes back through the messageChanged handler.
    statusBar()->showMessage(QTime::currentTime().toString("HH:mm") +
                                 ": the quotes changed on another workstation; what is shown "
                                 "is what is stored now.",
                             kChangeToldMs);
    return true;
  } catch (const Error& e) {
    // Asked again less often while the database does not answer; the
    // estimator knows the figures may be behind.
    followTrouble_ = Q(e.Description());
    // A non-empty followTrouble_ is what sends the next tick into the recovery branch above.
    follow_->setInterval(kFollowTroubleMs);
    Report("The quotes shown may be out of date: " + e.Description());
    return false;
  }
}

void QuoteWindow::MakeMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  // The shortcuts set in MakeMenus are also listed in KeysText, and the two have to agree.
  open_ = file->addAction("&Open quote database...", this, [this] { ChooseDatabase(); });
  open_->setShortcut(QKeySequence::Open);
  open_->setStatusTip("Show the quotes of another quote database");
  file->addSeparator();
  print_ = file->addAction("&Print...", this, [this] { PrintQuote(); });
  print_->setShortcut(QKeySequence::Print);
  print_->setStatusTip("Print the selected quote: its lines, parts and totals, on A4 paper");
  exportPdf_ = file->addAction("&Export PDF...", this, [this] { ChoosePdf(); });
  exportPdf_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  exportPdf_->setStatusTip("Save the selected quote as a PDF file, laid out as it prints");
  file->addSeparator();
  quit_ = file->addAction("&Quit", this, [this] { close(); });
  quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* quoteMenu = menuBar()->addMenu("&Quote");
  newQuote_ = quoteMenu->addAction("&New quote...", this, [this] { NewQuote(); });
  newQuote_->setShortcut(QKeySequence::New);
  newQuote_->setStatusTip("Make a new quote: its number, vehicle, schedule, rates and markups");
  changeHeader_ = quoteMenu->addAction("Change hea&der...", this, [this] { ChangeHeader(); });
  changeHeader_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
  changeHeader_->setStatusTip("Change the quote's customer, schedule, rates and markups");
  quoteMenu->addSeparator();
  history_ = quoteMenu->addAction("&History...", this, [this] { ShowHistory(); });
  // Ctrl+H opens history and Ctrl+Shift+H changes the header.
  history_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  history_->setStatusTip("The quote's saved versions, what each changed, and a way back to one");
  QMenu* help = menuBar()->addMenu("&Help");
  keys_ = help->addAction("&Keys", this, [this] { ShowKeys(); });
  keys_->setShortcut(QKeySequence(Qt::Key_F1));
  about_ = help->addAction("&About", this, [this] { ShowAbout(); });
}

void QuoteWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  const QScreen* shown = screen();
  // The window is fitted once, on its first show, and never when it is maximized or full screen.
  if (fitted_ || !shown || isMaximized() || isFullScreen()) return;
  fitted_ = true;
  // The frame the window system adds is known only now.
  const QRect room = shown->availableGeometry();
  // The frame is the outer size minus the client size: 1160×790 outside and 1140×760 inside give a
  // frame of 20×30.
  const QSize frame = frameGeometry().size() - size();
  const QSize fits = size().boundedTo(room.size() - frame);
  if (fits != size()) resize(fits);
  const QRect at = frameGeometry();
  // The upper bound of each clamp is raised to the lower bound when the window is wider or taller
  // than the room, so the window lines up with the room's left or top edge. Room 0..1365 with a
  // width of 1160 allows a left edge from 0 to 206.
  move(std::clamp(at.left(), room.left(), std::max(room.left(), room.right() + 1 - at.width())),
       std::clamp(at.top(), room.top(), std::max(room.top(), room.bottom() + 1 - at.height())));
}

bool QuoteWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == quotes_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Return and keypad Enter both count. The keypad modifier is masked out, so keypad Enter
    // counts as unmodified, while Shift+Enter passes through.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !CurrentQuote().empty()) {
      OpenLabour(eEdit);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void QuoteWindow::Reload() {
  // The selection is remembered before the rows are replaced, so it can be selected again
  // afterwards.
  const std::string selected = CurrentQuote();
  // What is read from here on is the database as it is now: a change
  // before this point is in it.
  try {
    // The answer is not used. An error here is swallowed because ListQuotes below meets the same
    // failure and throws it to the caller.
    store_->ChangedElsewhere();
  } catch (const Error&) {
    // read below, where a database out of reach says so
  }
  state_->headers = store_->ListQuotes();
  // Blocks the list's signals until Reload returns, so neither refilling nor selectRow triggers
  // ShowQuote; ShowQuote is called once, at the end.
  const QSignalBlocker quiet(quotes_);
  quotes_->setRowCount(static_cast<int>(state_->headers.size()));
  for (int r = 0; r < static_cast<int>(state_->headers.size()); ++r) {
    const auto& h = state_->headers[static_cast<size_t>(r)];
    quotes_->setItem(r, 0, Cell(Q(h.qtnno)));
    quotes_->setItem(r, 1, Cell(Q(h.customer)));
    quotes_->setItem(r, 2, Cell(Q(h.vehicle)));
  }
  // The first two columns are sized once, the first time the list is not empty; later reloads keep
  // the widths.
  if (!columnsSized_ && !state_->headers.empty()) {
    // The vehicle takes what is left (shortened where the list is narrow).
    quotes_->resizeColumnToContents(0);
    quotes_->resizeColumnToContents(1);
    columnsSized_ = true;
  }
  // If the earlier quote is gone, or there was none, the first row is selected. An empty list
  // leaves nothing selected, and ShowQuote says so.
  if (selected.empty() || !SelectQuote(selected)) {
    if (!state_->headers.empty()) quotes_->selectRow(0);
  }
  ShowQuote();
}

bool QuoteWindow::SelectQuote(const std::string& qtnno) {
  // Selects the first row with that number and returns false when none has it.
  for (int r = 0; r < static_cast<int>(state_->headers.size()); ++r)
    if (state_->headers[static_cast<size_t>(r)].qtnno == qtnno) {
      quotes_->selectRow(r);
      return true;
    }
  return false;
}

std::string QuoteWindow::CurrentQuote() const {
  const int row = quotes_->currentRow();
  // currentRow is -1 when nothing is current, and it is checked against headers as well, so an
  // out-of-range row gives an empty number.
  if (row < 0 || row >= static_cast<int>(state_->headers.size())) return {};
  return state_->headers[static_cast<size_t>(row)].qtnno;
}

void QuoteWindow::ShowQuote() {
  const auto header = store_->GetQuote(CurrentQuote());
  for (QPushButton* b : {editLabour_, viewLabour_, editParts_, viewParts_, changeHeaderButton_})
    b->setEnabled(header.has_value());
  // History stays enabled: ShowHistory checks for a quote itself.
  for (QAction* a : {print_, exportPdf_, changeHeader_})
    a->setEnabled(header.has_value());
  // Both tables are emptied before either branch, so a quote without lines or parts shows empty
  // tables.
  lines_->setRowCount(0);
  parts_->setRowCount(0);
  if (!header) {
    title_->setText("No quote selected");
    vehicle_->clear();
    context_->clear();
    quoteStatus_->setText(state_->headers.empty() ? "No quotes in this database"
                                                  : "No quote selected");
    return;
  }
  title_->setText(Q(header->qtnno + "  " + header->customer));
  vehicle_->setText(Q(header->vehicle));
  context_->setText(Q("Schedule " + header->schedType + "    Rates per hour: R&R " +
                      Hours(header->rrRate) + ", Repair " + Hours(header->raRate) + ", Paint " +
                      Hours(header->ptRate) + "    Markups: new " + Hours(header->newMarkup) +
                      " %, used " + Hours(header->usedMarkup) + " %, recore " +
                      Hours(header->recoreMarkup) + " %, after market " +
                      Hours(header->afterMarketMarkup) + " %"));

  // Lines, parts and totals all come from this one read, so all three belong to the same saved
  // version.
  const StoredQuote quote = LoadStoredQuote(*store_, header->qtnno);
  const QuoteSummary& summary = quote.labour;
  const editor::QuoteTotals& totals = quote.totals;
  lines_->setRowCount(static_cast<int>(summary.lines.size()));
  for (int r = 0; r < static_cast<int>(summary.lines.size()); ++r) {
    const SummaryLine& line = summary.lines[static_cast<size_t>(r)];
    lines_->setItem(r, 0, Cell(Q(line.itemNo)));
    lines_->setItem(r, 1, Cell(Q(line.description)));
    lines_->setItem(r, 2, Cell(kOperationNames[line.operation]));
    lines_->setItem(r, 3, Cell(Q(Hours(line.hours)), true));
    lines_->setItem(r, 4, Cell(Q(Hours(line.rate)), true));
    lines_->setItem(r, 5, Cell(line.reportOnly ? "report only" : Q(Hours(line.Amount())), true));
  }
  lines_->resizeColumnToContents(0);

  const PartsSummary& parts = quote.parts;
  parts_->setRowCount(static_cast<int>(parts.lines.size()));
  for (int r = 0; r < static_cast<int>(parts.lines.size()); ++r) {
    const PartLine& part = parts.lines[static_cast<size_t>(r)];
    parts_->setItem(r, 0, Cell(Q(part.itemNo)));
    parts_->setItem(r, 1, Cell(Q(part.description)));
    // The side "O" is shown as blank.
    parts_->setItem(r, 2, Cell(part.side == "O" ? QString() : Q(part.side)));
    parts_->setItem(r, 3, Cell(Q(part.type)));
    parts_->setItem(r, 4, Cell(QString::number(part.qty), true));
    parts_->setItem(r, 5, Cell(Q(Hours(part.unitCost)), true));
    // The price uses the kPrice format; every other figure here uses Hours.
    parts_->setItem(r, 6, Cell(Q(text::FormatNumber(part.price, text::kPrice)), true));
    parts_->setItem(r, 7, Cell(part.reportOnly ? "report only" : Q(Hours(part.Sell())), true));
  }

  struct TotalRow {
    QString name;
    QString hours;
    QString amount;
  };
  // The order of these nine rows must agree with kTotalRows and kLabourTotalRow.
  const TotalRow rows[kTotalRows] = {
      {kOperationNames[0], Q(Hours(totals.hours[0])), Q(Hours(totals.amounts[0]))},
      {kOperationNames[1], Q(Hours(totals.hours[1])), Q(Hours(totals.amounts[1]))},
      {kOperationNames[2], Q(Hours(totals.hours[2])), Q(Hours(totals.amounts[2]))},
      {"Report only (not charged)", Q(Hours(totals.reportOnlyHours)), ""},
      {"Labour", Q(Hours(totals.Hours())), Q(Hours(totals.Amount()))},
      {"Parts at cost", "", Q(Hours(totals.cost))},
      {"Parts with markup", "", Q(Hours(totals.sell))},
      {"Parts margin", "", Q(Hours(totals.Margin()))},
      {"Quote total", "", Q(Hours(totals.Total()))}};
  for (int r = 0; r < kTotalRows; ++r) {
    const TotalRow& row = rows[r];
    totals_->setItem(r, 0, Cell(row.name));
    totals_->setItem(r, 1, Cell(row.hours, true));
    totals_->setItem(r, 2, Cell(row.amount, true));
  }
  // Sets the Labour row and the Quote total row in bold; every cell exists because the loop above
  // filled all nine rows.
  for (int r : {kLabourTotalRow, kTotalRows - 1})
    for (int c = 0; c < 3; ++c) {
      QFont bold = totals_->item(r, c)->font();
      bold.setBold(true);
      totals_->item(r, c)->setFont(bold);
    }

  const auto count = [](size_t n, const char* one, const char* many) {
    // Gives "1 part", "0 parts" and "3 parts".
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  quoteStatus_->setText(Q(header->qtnno + "  " + header->vehicle + "    " +
                          count(summary.lines.size(), "labour line", "labour lines") + ", " +
                          count(parts.lines.size(), "part", "parts") + "    Total " +
                          Hours(totals.Total())));
}

std::string QuoteWindow::NewQuote() {
  const auto like = store_->GetQuote(CurrentQuote());
  // The selected quote, if there is one, is handed to the dialog; without one, the dialog gets
  // nullptr.
  QuoteHeaderDialog dialog(*store_, like ? &*like : nullptr, this);
  const int result = dialog.exec();
  // The keys go on from the quote list (a desktop without a window manager
  // gives the window no focus back by itself).
  activateWindow();
  quotes_->setFocus();
  if (result != QDialog::Accepted) return {};
  const data::QuoteHeader& made = dialog.Header();
  Reload();
  // Reload has selected the earlier quote or the first one, so the new quote is selected
  // explicitly afterwards.
  SelectQuote(made.qtnno);
  std::string message = made.qtnno + ": made (version " + std::to_string(dialog.Version()) + "), " +
                        made.vehicle +
                        ". Add its lines with Edit labour and Edit "
                        "parts.";
  Report(message);
  return message;
}

std::string QuoteWindow::ChangeHeader() {
  const auto header = store_->GetQuote(CurrentQuote());
  if (!header) return {};
  QuoteHeaderDialog dialog(*store_, *header, this);
  const int result = dialog.exec();
  activateWindow();
  quotes_->setFocus();
  if (result != QDialog::Accepted) return {};
  Reload();
  std::string message = header->qtnno + ": nothing in the header changed; nothing stored.";
  // A version of 0 from the dialog means nothing was stored; a positive version is the one just
  // saved.
  if (const int version = dialog.Version(); version > 0) {
    message = header->qtnno + ": header changed (version " + std::to_string(version) + ")";
    // Asks for one entry with before set to version + 1, which is the entry of the version just
    // saved, to list its header changes.
    const auto saved = store_->History(header->qtnno, {.before = version + 1, .count = 1});
    bool markups = false;
    if (!saved.empty()) {
      std::string changes;
      for (const data::HeaderChange& c : saved[0].header) {
        // Fields named "Previous…" are left out of the message, but only here; they do not stop
        // the markup test.
        if (c.field.starts_with("Previous")) continue; // follows from the markup changed
        changes += (changes.empty() ? ": " : "; ") + c.field + " " + c.before + " to " + c.after;
        // Any field with "markup" in its name adds the note about repricing parts.
        markups = markups || c.field.find("markup") != std::string::npos;
      }
      message += changes;
    }
    message += ".";
    if (markups) message += " Parts at a replaced markup are repriced at the next Edit parts.";
    // The header is read again so the note can compare the old rates with the stored ones.
    if (const auto now = store_->GetQuote(header->qtnno)) message += LabourRatesNote(*header, *now);
  }
  Report(message);
  return message;
}

std::string QuoteWindow::LabourRatesNote(const data::QuoteHeader& was,
                                         const data::QuoteHeader& is) {
  // Repair and paint are always charged at the quote's rates; an R&R line
  // keeps the rate it was given (only a line at the quote's rate shows as
  // the default), so lines at the rate replaced are named, not repriced.
  std::string note;
  // The note starts with a space so it can be appended straight after the sentence before it.
  if (was.raRate != is.raRate || was.ptRate != is.ptRate)
    note += " Repair and paint are charged at the new rates.";
  if (was.rrRate == is.rrRate) return note;
  size_t kept = 0;
  for (const SummaryLine& line : StoredSummary(*store_, is.qtnno).lines)
    kept += line.operation == editor::kRemoveReplace && Hours(line.rate) == Hours(was.rrRate);
  if (kept > 0)
    note += " " + std::to_string(kept) +
            (kept == 1 ? " R&R line keeps its" : " R&R lines keep their") + " rate of " +
            Hours(was.rrRate) + ".";
  return note;
}

void QuoteWindow::ChoosePdf() {
  const std::string qtnno = CurrentQuote();
  if (qtnno.empty()) return;
  const KeysBack keys(this);
  // Suggests <quote number>.pdf in the database's folder.
  const QString folder = QFileInfo(Q(store_->Path())).absolutePath();
  const QString path = QFileDialog::getSaveFileName(
      this, "Export quote as PDF", folder + "/" + Q(qtnno) + ".pdf", "PDF files (*.pdf)");
  if (!path.isEmpty()) ExportPdf(path);
}

bool QuoteWindow::ExportPdf(const QString& path) {
  // Runs a FollowDatabase check first so the window matches the PDF; while an editor is open, that
  // check does nothing.
  FollowDatabase(); // the window shows what is printed
  const auto header = store_->GetQuote(CurrentQuote());
  if (!header) return false;
  QString why;
  // The quote is read fresh for the export rather than taken from the tables.
  if (!ExportQuotePdf(*header, LoadStoredQuote(*store_, header->qtnno), path, &why)) {
    QMessageBox::warning(this, "Export PDF",
                         Q("Quote " + header->qtnno + " was not exported: ") + why + ".");
    Report(header->qtnno + ": not exported.");
    return false;
  }
  Report(header->qtnno + ": exported to " + path.toStdString() + ".");
  return true;
}

void QuoteWindow::PrintQuote() {
  FollowDatabase();
  const auto header = store_->GetQuote(CurrentQuote());
  if (!header) return;
  // The quote is read after the print dialog, so the printout shows the store as it is when
  // printing starts. The same time stamp goes into both the document and the foot.
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Q("Quote " + header->qtnno));
  const KeysBack keys(this);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(Q("Print quote " + header->qtnno));
  if (dialog.exec() != QDialog::Accepted) return;
  const StoredQuote quote = LoadStoredQuote(*store_, header->qtnno);
  const QDateTime now = QDateTime::currentDateTime();
  PrintQuoteDocument(printer, QuoteDocument(*header, quote, now), PageFoot(*header, quote, now));
  Report(header->qtnno +
         (printer.printerState() == QPrinter::Error ? ": not printed." : ": sent to the printer."));
}

void QuoteWindow::ChooseDatabase() {
  const KeysBack keys(this);
  const QString folder = QFileInfo(Q(store_->Path())).absolutePath();
  const QString path =
      QFileDialog::getOpenFileName(this, "Open quote database", folder,
                                   "Quote databases (*.db *.sqlite *.sqlite3);;All files (*)");
  if (!path.isEmpty()) OpenDatabase(path.toStdString());
}

bool QuoteWindow::OpenDatabase(const std::string& path) {
  const auto refuse = [this, &path](const std::string& why) {
    const QString name = QFileInfo(Q(path)).fileName();
    QMessageBox::warning(this, "Not a quote database",
                         name + " is not a quote database, so it was not opened.\n\n" + Q(why) +
                             "\n\nThe quotes of " + QFileInfo(Q(store_->Path())).fileName() +
                             " are still shown.");
    Report(path + " was not opened: it is not a quote database.");
    return false;
  };
  // Any refusal warns, reports, and leaves the current store and its quotes shown.
  if (const std::string why = data::QuoteStore::WhyNotQuoteDatabase(path); !why.empty())
    return refuse(why);
  std::unique_ptr<data::QuoteStore> store;
  try {
    store = std::make_unique<data::QuoteStore>(path);
    // Reads the quotes once, so a file without the quote columns throws here, before it replaces
    // the current store.
    store->ListQuotes(); // the quotes' columns are all there
  } catch (const Error& e) {
    return refuse(e.Description());
  }
  // opened_ owns the new store and releases any store opened before it; the store given to the
  // constructor is never owned here.
  opened_ = std::move(store);
  store_ = opened_.get();
  setWindowTitle(Caption(*store_));
  Reload();
  const size_t n = state_->headers.size();
  // n counts the quotes of the new database, read by Reload.
  Report("Opened " + path + ": " + std::to_string(n) + (n == 1 ? " quote." : " quotes."));
  return true;
}

// Lists the shortcuts from MakeMenus and the button mnemonics; a changed key has to be changed in
// this text too.
QString QuoteWindow::KeysText() {
  return "<table cellspacing=4>"
         "<tr><td><b>Up</b>, <b>Down</b>, <b>Home</b>, <b>End</b></td>"
         "<td>choose a quote in the list</td></tr>"
         "<tr><td><b>Enter</b> or <b>double-click</b> on a quote</td>"
         "<td>edit its labour (as Edit labour)</td></tr>"
         "<tr><td><b>Alt+E</b>, Edit labour...</td><td>edit the quote's labour</td></tr>"
         "<tr><td><b>Alt+V</b>, View labour...</td>"
         "<td>look at the quote's labour, nothing is changed</td></tr>"
         "<tr><td><b>Alt+P</b>, Edit parts...</td><td>edit the quote's parts</td></tr>"
         "<tr><td><b>Alt+W</b>, View parts...</td>"
         "<td>look at the quote's parts, nothing is changed</td></tr>"
         "<tr><td><b>Tab</b>, <b>Shift+Tab</b></td>"
         "<td>move between the quote list, the buttons and the tables</td></tr>"
         "<tr><td><b>Ctrl+N</b>, <b>Alt+N</b>, New quote...</td>"
         "<td>make a new quote: number, vehicle, schedule, rates, markups</td></tr>"
         "<tr><td><b>Ctrl+Shift+H</b>, <b>Alt+D</b>, Change header...</td>"
         "<td>change the quote's customer, schedule, rates and markups</td></tr>"
         "<tr><td><b>Ctrl+O</b></td><td>open another quote database</td></tr>"
         "<tr><td><b>Ctrl+H</b></td>"
         "<td>the quote's saved versions, and a way back to one</td></tr>"
         "<tr><td><b>Ctrl+P</b></td><td>print the quote on A4 paper</td></tr>"
         "<tr><td><b>Ctrl+Shift+E</b></td><td>save the quote as a PDF file</td></tr>"
         "<tr><td><b>Alt+F</b>, <b>Alt+Q</b>, <b>Alt+H</b></td>"
         "<td>the File, Quote and Help menus</td></tr>"
         "<tr><td><b>F1</b></td><td>this list</td></tr>"
         "<tr><td><b>Ctrl+Q</b></td><td>quit</td></tr>"
         "</table>"
         "<p>Closing an editor opened to edit stores what changed in the quote at once; the "
         "status bar says what was stored. An editor opened to look stores nothing.</p>"
         "<p>While you edit a quote, other workstations can only look at it. If someone "
         "else's save changed the same lines, you choose whose lines to keep; every save "
         "stays in the quote's history. If another workstation takes the quote while you "
         "edit it (your computer could not keep it reserved: asleep, or the server out of "
         "reach), you are told at once, and choose whether to store your lines anyway.</p>";
}

void QuoteWindow::ShowKeys() {
  const KeysBack keys(this);
  // The message box is rich text so the table markup shows as a table.
  QMessageBox box(QMessageBox::Information, "Keys", KeysText(), QMessageBox::Ok, this);
  box.setTextFormat(Qt::RichText);
  box.exec();
}

void QuoteWindow::ShowAbout() {
  const KeysBack keys(this);
  QMessageBox::about(
      this, QString("About ") + kAppName,
      QString("<p><b>%1</b> %2</p>"
              "<p>A desktop quoting application over a quote database: it lists the quotes with "
              "their vehicles, opens the Belvane labour and parts editors on a quote, and "
              "stores what changed.</p>")
          .arg(kAppName, BELVANE_VERSION));
}

void QuoteWindow::Report(const std::string& message) {
  lastReport_ = Q(message);
  // The tooltip keeps the whole message readable when the window is too narrow to show it.
  statusBar()->showMessage(lastReport_);
  // A result longer than the window is wide can still be read whole.
  statusBar()->setToolTip(lastReport_);
}

} // namespace belvane::quote
