#include "quote_window.hpp"

#include "db/sqlite_db.hpp"
#include "entry/cforms.hpp"
#include "forms/runtime.hpp"
#include "qt/qt_runtime.hpp"
#include "quote_dialogs.hpp"
#include "quote_print.hpp"
#include "quote_summary.hpp"
#include "quotes/edit_session.hpp"
#include "quotes/quote_store.hpp"
#include "text/error.hpp"
#include "text/number.hpp"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#ifndef BELVANE_VERSION
#define BELVANE_VERSION ""
#endif

namespace belvane::quote {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kAppName = "Belvane Quote";

// "quotes.db - Belvane Quote": the database in the caption (a shared one as
// its database and server), the program's name last (the window system
// adds it only when the caption lacks it).
QString Caption(const data::QuoteStore& store) {
  QString where = QFileInfo(Q(store.Path())).fileName();
  if (store.IsShared()) {
    where = Q(store.Where());
    where.remove(QRegularExpression("^Quote database "));
  }
  return where + QString::fromUtf8(" \u2014 ") + kAppName;
}

// Every editor window's caption names the quote and its vehicle while the
// editor is open.
class CaptionContext {
public:
  explicit CaptionContext(const data::QuoteHeader& header)
      : runtime_(dynamic_cast<qt::QtRuntime*>(&forms::CurrentRuntime())) {
    if (runtime_) runtime_->SetCaptionContext(header.qtnno + "  " + header.vehicle);
  }
  ~CaptionContext() {
    if (runtime_) runtime_->SetCaptionContext({});
  }
  CaptionContext(const CaptionContext&) = delete;
  CaptionContext& operator=(const CaptionContext&) = delete;

private:
  qt::QtRuntime* runtime_;
};

QString TimeText(data::Clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(ms.count()).toString("yyyy-MM-dd HH:mm:ss");
}

QTableWidget* MakeTable(const QStringList& titles, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  table->setHorizontalHeaderLabels(titles);
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setAlternatingRowColors(true);
  table->horizontalHeader()->setHighlightSections(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
  return table;
}

QTableWidgetItem* Cell(const QString& text, bool number = false) {
  auto* item = new QTableWidgetItem(text);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// The rows of the totals: the three labour operations, the report-only hours,
// labour, the parts at cost and with markup, their margin, and the quote's
// total.
constexpr int kTotalRows = 9;
constexpr int kLabourTotalRow = 4;

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

} // namespace

struct QuoteWindow::State {
  CForms forms;
  std::vector<data::QuoteHeader> headers;
};

QuoteWindow::~QuoteWindow() = default;

QuoteWindow::QuoteWindow(data::QuoteStore& store, QWidget* parent)
    : QMainWindow(parent), store_(&store), state_(std::make_unique<State>()) {
  setObjectName("QuoteWindow");
  setWindowTitle(Caption(store));
  auto* splitter = new QSplitter(this);

  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->addWidget(Heading("Quotes", left));
  quotes_ = MakeTable({"Quote", "Customer", "Vehicle"}, left);
  quotes_->horizontalHeader()->setStretchLastSection(true);
  leftLayout->addWidget(quotes_);

  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  title_ = Heading("", right);
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  title_->setFont(big);
  vehicle_ = new QLabel(right);
  context_ = new QLabel(right);
  context_->setWordWrap(true);
  rightLayout->addWidget(title_);
  rightLayout->addWidget(vehicle_);
  rightLayout->addWidget(context_);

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
  for (QPushButton* b : {editLabour_, viewLabour_, editParts_, viewParts_})
    buttons->addWidget(b);
  buttons->addStretch();
  rightLayout->addLayout(buttons);

  rightLayout->addWidget(Heading("Labour lines", right));
  lines_ = MakeTable({"Item No", "Description", "Operation", "Hours", "Rate", "Amount"}, right);
  lines_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  lines_->setSelectionMode(QAbstractItemView::NoSelection);
  rightLayout->addWidget(lines_, 1);
  rightLayout->addWidget(Heading("Parts", right));
  parts_ = MakeTable({"Item No", "Description", "Type", "Qty", "Unit cost", "Price", "Line total"},
                     right);
  parts_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  parts_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  parts_->setSelectionMode(QAbstractItemView::NoSelection);
  rightLayout->addWidget(parts_, 1);
  rightLayout->addWidget(Heading("Totals", right));
  totals_ = MakeTable({"Category", "Hours", "Amount"}, right);
  totals_->setSelectionMode(QAbstractItemView::NoSelection);
  totals_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  totals_->setRowCount(kTotalRows);
  totals_->setFixedHeight(totals_->horizontalHeader()->height() +
                          kTotalRows * totals_->verticalHeader()->defaultSectionSize() + 4);
  rightLayout->addWidget(totals_);

  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  splitter->setSizes({500, 640});
  setCentralWidget(splitter);
  resize(1140, 760);

  connect(quotes_, &QTableWidget::itemSelectionChanged, this, [this] { ShowQuote(); });
  connect(quotes_, &QTableWidget::cellDoubleClicked, this, [this] { OpenLabour(eEdit); });
  connect(editLabour_, &QPushButton::clicked, this, [this] { OpenLabour(eEdit); });
  connect(viewLabour_, &QPushButton::clicked, this, [this] { OpenLabour(eView); });
  connect(editParts_, &QPushButton::clicked, this, [this] { OpenParts(eEdit); });
  connect(viewParts_, &QPushButton::clicked, this, [this] { OpenParts(eView); });
  quotes_->installEventFilter(this);

  // The selected quote stays on the right of the status bar; the left is
  // for what the last editor session (or database change) did.
  quoteStatus_ = new QLabel(this);
  quoteStatus_->setObjectName("QuoteStatus");
  statusBar()->addPermanentWidget(quoteStatus_);
  // Menus show their items' tips in the status bar and clear it after; what
  // the last session did comes back then.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    if (message.isEmpty() && !lastReport_.isEmpty()) statusBar()->showMessage(lastReport_);
  });
  MakeMenus();

  Reload();
  Report("Enter edits the selected quote's labour. F1 lists the keys.");
}

void QuoteWindow::MakeMenus() {
  QMenu* file = menuBar()->addMenu("&File");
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
  history_ = quoteMenu->addAction("&History...", this, [this] { ShowHistory(); });
  history_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  history_->setStatusTip("The quote's saved versions, what each changed, and a way back to one");
  QMenu* help = menuBar()->addMenu("&Help");
  keys_ = help->addAction("&Keys", this, [this] { ShowKeys(); });
  keys_->setShortcut(QKeySequence(Qt::Key_F1));
  about_ = help->addAction("&About", this, [this] { ShowAbout(); });
}

bool QuoteWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == quotes_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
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
  const std::string selected = CurrentQuote();
  state_->headers = store_->ListQuotes();
  const QSignalBlocker quiet(quotes_);
  quotes_->setRowCount(static_cast<int>(state_->headers.size()));
  for (int r = 0; r < static_cast<int>(state_->headers.size()); ++r) {
    const auto& h = state_->headers[static_cast<size_t>(r)];
    quotes_->setItem(r, 0, Cell(Q(h.qtnno)));
    quotes_->setItem(r, 1, Cell(Q(h.customer)));
    quotes_->setItem(r, 2, Cell(Q(h.vehicle)));
  }
  if (!columnsSized_ && !state_->headers.empty()) {
    quotes_->resizeColumnsToContents();
    columnsSized_ = true;
  }
  if (selected.empty() || !SelectQuote(selected)) {
    if (!state_->headers.empty()) quotes_->selectRow(0);
  }
  ShowQuote();
}

bool QuoteWindow::SelectQuote(const std::string& qtnno) {
  for (int r = 0; r < static_cast<int>(state_->headers.size()); ++r)
    if (state_->headers[static_cast<size_t>(r)].qtnno == qtnno) {
      quotes_->selectRow(r);
      return true;
    }
  return false;
}

std::string QuoteWindow::CurrentQuote() const {
  const int row = quotes_->currentRow();
  if (row < 0 || row >= static_cast<int>(state_->headers.size())) return {};
  return state_->headers[static_cast<size_t>(row)].qtnno;
}

void QuoteWindow::ShowQuote() {
  const auto header = store_->GetQuote(CurrentQuote());
  for (QPushButton* b : {editLabour_, viewLabour_, editParts_, viewParts_})
    b->setEnabled(header.has_value());
  for (QAction* a : {print_, exportPdf_})
    a->setEnabled(header.has_value());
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
                      Hours(header->ptRate)));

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
    parts_->setItem(r, 2, Cell(Q(part.type)));
    parts_->setItem(r, 3, Cell(QString::number(part.qty), true));
    parts_->setItem(r, 4, Cell(Q(Hours(part.unitCost)), true));
    parts_->setItem(r, 5, Cell(Q(text::FormatNumber(part.price, text::kPrice)), true));
    parts_->setItem(r, 6, Cell(part.reportOnly ? "report only" : Q(Hours(part.Sell())), true));
  }

  struct TotalRow {
    QString name;
    QString hours;
    QString amount;
  };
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
  for (int r : {kLabourTotalRow, kTotalRows - 1})
    for (int c = 0; c < 3; ++c) {
      QFont bold = totals_->item(r, c)->font();
      bold.setBold(true);
      totals_->item(r, c)->setFont(bold);
    }

  const auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  quoteStatus_->setText(Q(header->qtnno + "  " + header->vehicle + "    " +
                          count(summary.lines.size(), "labour line", "labour lines") + ", " +
                          count(parts.lines.size(), "part", "parts") + "    Total " +
                          Hours(totals.Total())));
}

void QuoteWindow::ChoosePdf() {
  const std::string qtnno = CurrentQuote();
  if (qtnno.empty()) return;
  const QString folder = QFileInfo(Q(store_->Path())).absolutePath();
  const QString path = QFileDialog::getSaveFileName(
      this, "Export quote as PDF", folder + "/" + Q(qtnno) + ".pdf", "PDF files (*.pdf)");
  if (!path.isEmpty()) ExportPdf(path);
}

bool QuoteWindow::ExportPdf(const QString& path) {
  const auto header = store_->GetQuote(CurrentQuote());
  if (!header) return false;
  QString why;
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
  const auto header = store_->GetQuote(CurrentQuote());
  if (!header) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Q("Quote " + header->qtnno));
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(Q("Print quote " + header->qtnno));
  if (dialog.exec() != QDialog::Accepted) return;
  PrintQuoteDocument(printer, QuoteDocument(*header, LoadStoredQuote(*store_, header->qtnno)));
  Report(header->qtnno +
         (printer.printerState() == QPrinter::Error ? ": not printed." : ": sent to the printer."));
}

void QuoteWindow::ChooseDatabase() {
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
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return refuse("There is no such file.");
  std::unique_ptr<data::QuoteStore> store;
  try {
    // Looked at read-only first: opening a store creates its tables, and a
    // file that is something else (a catalogue, say) must stay as it is.
    {
      data::sqlite::Database probe(path, data::sqlite::Database::Mode::ReadOnly, "Quote database",
                                   "Belvane.Quote");
      if (!probe.HasTable("quotes") || !probe.HasTable("quote_items"))
        return refuse("It has no table of quotes and their items.");
      const data::RecordsetPtr items = data::QuoteStore::NewItemRecordset();
      std::string columns;
      // Item versions came with the second schema; opening adds them.
      for (size_t i = 0; i < items->Fields().Count(); ++i)
        if (items->Fields().Item(i).name != "rowversion")
          columns += (columns.empty() ? "" : ", ") + items->Fields().Item(i).name;
      data::sqlite::Statement read(probe, "SELECT " + columns + " FROM quote_items LIMIT 0");
    }
    store = std::make_unique<data::QuoteStore>(path);
    store->ListQuotes(); // the quotes' columns are all there
  } catch (const Error& e) {
    return refuse(e.Description());
  }
  opened_ = std::move(store);
  store_ = opened_.get();
  setWindowTitle(Caption(*store_));
  Reload();
  const size_t n = state_->headers.size();
  Report("Opened " + path + ": " + std::to_string(n) + (n == 1 ? " quote." : " quotes."));
  return true;
}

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
  QMessageBox box(QMessageBox::Information, "Keys", KeysText(), QMessageBox::Ok, this);
  box.setTextFormat(Qt::RichText);
  box.exec();
}

void QuoteWindow::ShowAbout() {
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
  statusBar()->showMessage(lastReport_);
}

std::string QuoteWindow::OpenLabour(EQuoteEditMode mode) {
  return OpenEditor(
      mode, data::ItemKind::Labour,
      [this](data::RecordsetPtr& items, data::QuoteHeader& header, EQuoteEditMode opened) {
        std::string schedType = header.schedType;
        state_->forms.ShowLabourForm(items, schedType, header.qtnno, header.subquote, header.make,
                                     header.modelId, header.bodyId, header.schedId, header.mtaId,
                                     header.thirdId, header.rrRate, header.raRate, header.ptRate,
                                     header.defaultSched, header.insurerChanged, opened);
        if (opened != eEdit || schedType == header.schedType) return std::string();
        header.schedType = schedType;
        return " Schedule now " + schedType + ".";
      });
}

std::string QuoteWindow::OpenParts(EQuoteEditMode mode) {
  return OpenEditor(
      mode, data::ItemKind::Parts,
      [this](data::RecordsetPtr& items, data::QuoteHeader& header, EQuoteEditMode opened) {
        state_->forms.ShowPartsForm(
            items, header.qtnno, header.subquote, header.make, header.modelId, header.bodyId,
            header.newMarkup, header.usedMarkup, header.recoreMarkup, header.afterMarketMarkup,
            header.oldNewMarkup, header.oldUsedMarkup, header.oldRecoreMarkup,
            header.oldAfterMarketMarkup, opened);
        return std::string();
      });
}

std::string QuoteWindow::OpenEditor(EQuoteEditMode mode, data::ItemKind kind,
                                    const EditorCall& open) {
  auto header = store_->GetQuote(CurrentQuote());
  if (!header) return {};
  const std::string qtnno = header->qtnno;
  const std::string schedType = header->schedType;
  std::string message;
  try {
    // Editing takes the quote's lease for as long as the editor is open
    // (the session renews it off this thread and tells when it is lost);
    // a quote another workstation edits may be opened to view.
    data::QuoteEditSession session(*store_, qtnno);
    std::string note;
    if (mode == eEdit) {
      const int edit = ++edits_;
      session.OnLeaseChange([this, edit](const data::LeaseStatus& status) {
        // Told on the renewal thread, shown on this one.
        QMetaObject::invokeMethod(
            this, [this, edit, status] { ShowLease(edit, status); }, Qt::QueuedConnection);
      });
      const data::LeaseResult taken = session.Open();
      if (!taken.taken) {
        if (!AskToView(this, taken)) {
          Report(qtnno + ": not opened. " + taken.Describe());
          return qtnno + ": not opened. " + taken.Describe();
        }
        mode = eView;
        note = " " + taken.Describe();
      }
    }
    session_ = &session;
    const struct Forget {
      data::QuoteEditSession*& session;
      ~Forget() { session = nullptr; }
    } forget{session_};
    const CaptionContext caption(*header);
    data::RecordsetPtr items = session.Load(kind);
    std::string more;
    data::SaveChoices choices;
    // Each turn opens the editor again unless the estimator chose to store
    // the same lines again at once.
    for (bool edit = true;;) {
      if (edit) more = open(items, *header, mode);
      edit = true;
      if (mode != eEdit) {
        message = qtnno + ": viewed, nothing to store." + note;
        break;
      }
      std::optional<data::SaveSummary> saved;
      try {
        saved = SaveOrSettle(session, kind, *items, choices, note);
      } catch (const data::LeaseTaken& taken) {
        const LeaseTakenChoice choice = AskLeaseTaken(this, taken);
        if (choice == LeaseTakenChoice::Drop) {
          message = qtnno + ": nothing stored, the changes dropped. " + taken.Holder().Describe();
          break;
        }
        choices.evenIfLeaseTaken = choice == LeaseTakenChoice::StoreAnyway;
        if (choices.evenIfLeaseTaken)
          note += " Stored although " + taken.Holder().lease.holder.Describe() +
                  " had taken the quote.";
        edit = !choices.evenIfLeaseTaken;
        continue;
      } catch (const Error& e) {
        // The lines stay in hand whatever failed: tried again, or looked at
        // again in the editor; only the estimator's choice drops them.
        const SaveFailedChoice choice = AskSaveFailed(this, qtnno, e);
        if (choice == SaveFailedChoice::Drop) {
          message = qtnno + ": nothing stored, the changes dropped. " + e.Description();
          break;
        }
        edit = choice == SaveFailedChoice::BackToEditor;
        continue;
      }
      if (!saved) continue; // back to the editor from a conflict: the same lines
      message = qtnno + ": stored " + std::to_string(saved->inserted) + " new, " +
                std::to_string(saved->updated) + " changed and " + std::to_string(saved->deleted) +
                " deleted records." + more + note;
      if (header->schedType != schedType) store_->SaveQuote(*header);
      break;
    }
  } catch (const Error& e) {
    message = qtnno + ": nothing stored. " + e.Description();
    QMessageBox::critical(this, "Quote not stored",
                          Q("The changes to quote " + qtnno + " were not stored.\n\n" +
                            e.Description() + "\n(error " + std::to_string(e.Number()) + ", " +
                            e.Source() + ")"));
  } catch (const std::exception& e) {
    message = qtnno + ": nothing stored. " + e.what();
    QMessageBox::critical(this, "Quote not stored",
                          Q("The changes to quote " + qtnno + " were not stored.\n\n" + e.what()));
  }
  Reload();
  Report(message);
  return message;
}

std::optional<data::SaveSummary> QuoteWindow::SaveOrSettle(data::QuoteEditSession& session,
                                                           data::ItemKind kind,
                                                           data::Recordset& items,
                                                           const data::SaveChoices& choices,
                                                           std::string& note) {
  try {
    return session.Save(items, choices);
  } catch (const data::SaveConflict& conflict) {
    const ConflictChoice choice = AskConflict(
        this, session.Qtnno(),
        MarkRepriced(conflict.Conflicts(), items,
                     kind == data::ItemKind::Parts ? state_->forms.PartsRepriced()
                                                   : std::vector<editor::PartRepricing>{}));
    if (choice == ConflictChoice::BackToEditor) return std::nullopt;
    const bool mine = choice == ConflictChoice::KeepMine;
    note = mine ? " Your lines were kept over another save's."
                : " The other save's lines were kept where they differed.";
    data::SaveChoices settled = choices;
    settled.onConflict = mine ? data::OnConflict::KeepMine : data::OnConflict::KeepStored;
    return session.Save(items, settled);
  }
}

void QuoteWindow::ShowLease(int edit, const data::LeaseStatus& status) {
  if (edit != edits_ || !session_) return; // told after that edit ended
  statusBar()->showMessage(Q(status.Describe()));
  if (status.state != data::LeaseState::Lost) return;
  // Beside the open editor (a child of the modal window takes input), or
  // over this window when none is open.
  if (!leaseNotice_) {
    QWidget* over = QApplication::activeModalWidget();
    leaseNotice_ = new QMessageBox(QMessageBox::Warning, "Quote taken by another workstation", "",
                                   QMessageBox::Ok, over ? over : this);
    leaseNotice_->setObjectName("LeaseLost");
    leaseNotice_->setAttribute(Qt::WA_DeleteOnClose);
    leaseNotice_->setWindowModality(Qt::NonModal);
  }
  leaseNotice_->setText(LeaseLostText(status));
  leaseNotice_->show();
}

int QuoteWindow::ShowHistory() {
  const std::string qtnno = CurrentQuote();
  if (qtnno.empty()) return QDialog::Rejected;
  std::vector<data::SavedVersion> versions;
  try {
    versions = store_->History(qtnno);
  } catch (const Error& e) {
    QMessageBox::warning(
        this, "History",
        Q("The history of quote " + qtnno + " cannot be read.\n\n" + e.Description()));
    return QDialog::Rejected;
  }
  QDialog dialog(this);
  dialog.setObjectName("QuoteHistory");
  const auto quote = store_->GetQuote(qtnno);
  dialog.setWindowTitle(Q("History of " + qtnno + (quote ? "  " + quote->vehicle : "")));
  auto* layout = new QVBoxLayout(&dialog);
  auto* table =
      MakeTable({"Version", "Saved", "By", "Added", "Changed", "Removed", "Note"}, &dialog);
  table->setObjectName("Versions");
  table->horizontalHeader()->setStretchLastSection(true);
  table->setRowCount(static_cast<int>(versions.size()));
  for (int r = 0; r < table->rowCount(); ++r) {
    const data::SavedVersion& v = versions[static_cast<size_t>(r)];
    int counts[3] = {0, 0, 0};
    for (const data::ItemChange& c : v.changes)
      ++counts[static_cast<int>(c.kind)];
    table->setItem(r, 0, Cell(QString::number(v.version), true));
    table->setItem(r, 1, Cell(TimeText(v.at)));
    table->setItem(r, 2, Cell(Q(v.by.Describe())));
    for (int k = 0; k < 3; ++k)
      table->setItem(r, 3 + k, Cell(QString::number(counts[k]), true));
    table->setItem(r, 6, Cell(Q(v.note)));
  }
  table->resizeColumnsToContents();
  layout->addWidget(new QLabel(versions.empty() ? "This quote has not been saved since its "
                                                  "history began."
                                                : "Saved versions, newest first:",
                               &dialog));
  layout->addWidget(table, 2);
  auto* changes = new QPlainTextEdit(&dialog);
  changes->setObjectName("Changes");
  changes->setReadOnly(true);
  layout->addWidget(new QLabel("What the chosen save changed:", &dialog));
  layout->addWidget(changes, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QPushButton* restore = buttons->addButton("&Restore this version", QDialogButtonBox::ActionRole);
  restore->setObjectName("Restore");
  restore->setToolTip("Make the quote's lines those of the chosen version again, as a new save");
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  const auto chosen = [table, &versions]() -> const data::SavedVersion* {
    const int row = table->currentRow();
    return row < 0 || row >= static_cast<int>(versions.size())
               ? nullptr
               : &versions[static_cast<size_t>(row)];
  };
  QObject::connect(table, &QTableWidget::itemSelectionChanged, &dialog, [&] {
    const data::SavedVersion* v = chosen();
    restore->setEnabled(v != nullptr);
    QString text;
    if (v)
      for (const data::ItemChange& c : v->changes)
        text += (c.kind == data::ItemChange::Kind::Added     ? "Added     "
                 : c.kind == data::ItemChange::Kind::Changed ? "Changed   "
                                                             : "Removed   ") +
                Q(c.line) + "\n";
    changes->setPlainText(v && text.isEmpty() ? "No lines changed." : text);
  });
  QObject::connect(restore, &QPushButton::clicked, &dialog, [&] {
    const data::SavedVersion* v = chosen();
    if (!v) return;
    const int version = v->version;
    if (QMessageBox::question(&dialog, "Restore a version",
                              Q("Make the lines of quote " + qtnno + " those of version " +
                                std::to_string(version) +
                                " again? This is stored as a new save; every version stays in "
                                "the history.")) != QMessageBox::Yes)
      return;
    std::string message;
    try {
      data::QuoteEditSession edit(*store_, qtnno);
      const data::LeaseResult lease = edit.Open();
      if (!lease.taken) {
        QMessageBox::information(&dialog, "Quote in use",
                                 Q(lease.Describe() + "\n\nRestore the version once they "
                                                      "close it."));
        return;
      }
      const data::SaveSummary saved = store_->RestoreVersion(qtnno, version);
      message = saved.version == 0
                    ? qtnno + ": the lines are those of version " + std::to_string(version) +
                          " already; nothing stored."
                    : qtnno + ": version " + std::to_string(version) + " restored as version " +
                          std::to_string(saved.version) + ".";
    } catch (const Error& e) {
      message =
          qtnno + ": version " + std::to_string(version) + " not restored. " + e.Description();
      QMessageBox::warning(&dialog, "Version not restored", Q(message));
    }
    Reload();
    Report(message);
    dialog.accept();
  });
  if (table->rowCount() > 0) table->selectRow(0);
  restore->setEnabled(chosen() != nullptr);
  dialog.resize(820, 480);
  return dialog.exec();
}

} // namespace belvane::quote
