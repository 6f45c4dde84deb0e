// The demo host: sample quotes and their totals, the one road of an edit
// through an editor into the store and back on screen, a failed store that
// stores nothing, the PDF export; the keys, menus and dialogs of its own
// store (another database, the edit lease, a stale save, the history).

#include "../data/temp_dir.hpp"
#include "catalogue/catalogue.hpp"
#include "labour/frm_labour.hpp"
#include "parts/frm_parts.hpp"
#include "qt_fixture.hpp"
#include "quote_dialogs.hpp"
#include "quote_header_dialog.hpp"
#include "quote_summary.hpp"
#include "quote_window.hpp"
#include "quotes/edit_session.hpp"
#include "quotes/quote_store.hpp"
#include "sample_quotes.hpp"
#include "text/number.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

using namespace belvane;
namespace col = belvane::labour::col;

namespace {

// The sample quotes in a store of the test's own, over the sample catalogue.
class SampleStore : public ::testing::Test {
protected:
  void SetUp() override {
    data::SetCatalogueLocation(BELVANE_SAMPLE_CATALOGUE);
    ASSERT_EQ(quote::AddSampleQuotes(store), 4);
  }
  void TearDown() override { data::SetCatalogueLocation(""); }
  test::TempDir dir{"quote-host"};
  data::QuoteStore store{dir.File("quotes.db")};
};

class QuoteHostTest : public qt::testing::OnQt<SampleStore> {
protected:
  // Adds the first catalogue item that is not on the quote, with `hours`
  // typed as its R&R hours, and closes the editor (unless told not to).
  void AddAnItem(labour::frmLabour& form, const QString& hours, bool close = true) {
    forms::FlexGrid& list = form.FGLabourItems(0);
    int row = 0;
    for (int r = 1; r < list.Rows() && row == 0; ++r) {
      bool onQuote = false;
      for (int s = 1; s < form.FGSelectedLabour.Rows(); ++s)
        onQuote = onQuote || form.FGSelectedLabour.TextMatrix(s, 0) == list.TextMatrix(r, 0);
      if (!onQuote && list.CellStyleAt(r, 2).backColor != grid::kGrey) row = r;
    }
    ASSERT_GT(row, 0);
    added = list.TextMatrix(row, 0);
    DoubleClickCell(list, row, 2);
    Type(hours);
    Key(Qt::Key_Return);
    if (close) Click(form.cmdClose);
  }
  // Runs `sql` on the database at `path`, as another program would.
  static void Sql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // The editor window's totals strip as the estimator reads it.
  QString Strip(forms::Form& form) {
    QCoreApplication::processEvents();
    auto* strip = Qt().Window(form)->findChild<QLabel*>("RunningTotals");
    return strip && strip->isVisible() ? strip->text() : QString();
  }

  // Answers the modal windows the host opens while it lives: `answer` gets
  // each one and returns whether it closed it.
  struct Answer {
    explicit Answer(std::function<bool(QWidget*)> answer) {
      QObject::connect(&timer, &QTimer::timeout, [this, answer] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && answer(modal)) ++answered;
      });
      timer.start(10);
    }
    QTimer timer;
    int answered = 0;
  };
  // Answers each message box with the button `press` picks; its texts go to `said`.
  static std::function<bool(QWidget*)> Boxes(QStringList& said,
                                             std::function<QAbstractButton*(QMessageBox&)> press) {
    return [&said, press](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      ExpectEveryWidgetNamed(*box);
      said << box->text();
      press(*box)->click();
      return true;
    };
  }

  // A shown, active window over `store`, the quote list with the keyboard.
  static void ShowActive(quote::QuoteWindow& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.QuoteList()->setFocus();
    ExpectEveryWidgetNamed(window);
  }

  std::string added;
};

// Whether `text` holds `part` (a text or a pattern), showing the text if not.
template <typename Part>::testing::AssertionResult Has(const QString& text, const Part& part) {
  if (text.contains(part)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not in \"" << text.toStdString() << '"';
}

} // namespace

// The one road through an editor: Enter on the selected quote edits its
// labour; what the editor adds is stored and shown in the lines, totals and
// status bar; a failed store stores nothing. F1, About and Ctrl+Q.
TEST_F(QuoteHostTest, EnterOnAQuoteEditsItsLabourAndTheWindowShowsWhatWasStored) {
  quote::QuoteWindow window(store);
  ShowActive(window);
  // Whole on the screen, frame and all.
  EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
  ASSERT_EQ(window.CurrentQuote(), "Q1001");
  QTest::keyClick(window.QuoteList(), Qt::Key_Down);
  ASSERT_EQ(window.CurrentQuote(), "Q1002");
  const QString status = window.QuoteStatus()->text();
  EXPECT_TRUE(
      status.startsWith(QString::fromStdString("Q1002  " + store.GetQuote("Q1002")->vehicle)));
  EXPECT_TRUE(Has(
      status, QString("%1 labour lines").arg(quote::StoredSummary(store, "Q1002").lines.size())));
  QTest::keyClick(window.QuoteList(), Qt::Key_Up);
  ASSERT_EQ(window.CurrentQuote(), "Q1001");

  const quote::QuoteSummary before = quote::StoredSummary(store, "Q1001");
  std::optional<EQuoteEditMode> mode;
  // Centred over a host low on the screen, the editor still shows whole.
  window.move(window.pos() + QPoint(window.width() / 2, window.height() / 2));
  QRect editorAt;
  OnNextWindow<labour::frmLabour>([&](labour::frmLabour& form) {
    mode = form.Mode();
    EXPECT_EQ(window.statusBar()->currentMessage(),
              "Q1001: labour open to edit; Close stores the lines.");
    editorAt = Qt().Window(form)->frameGeometry();
    AddAnItem(form, "3");
  });
  QTest::keyClick(window.QuoteList(), Qt::Key_Return);
  ASSERT_EQ(mode, eEdit);
  EXPECT_TRUE(window.screen()->availableGeometry().contains(editorAt));
  const quote::QuoteSummary after = quote::StoredSummary(store, "Q1001");
  ASSERT_EQ(after.lines.size(), before.lines.size() + 1); // its R&R record, stored
  const QString stored = "Q1001: stored 1 new, 0 changed and 0 deleted records.";
  EXPECT_EQ(window.statusBar()->currentMessage(), stored);
  QTableWidget* lines = window.Lines();
  ASSERT_EQ(lines->rowCount(), static_cast<int>(after.lines.size()));
  const auto found = lines->findItems(QString::fromStdString(added), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(lines->item(found[0]->row(), 3)->text(), "3.00");
  const double total =
      after.totals.Amount() + quote::StoredPartsSummary(store, "Q1001").totals.sell;
  EXPECT_TRUE(
      Has(window.QuoteStatus()->text(), QString::fromStdString("Total " + quote::Hours(total))));
  // A menu item's tip passes through the status bar; the result comes back.
  QStatusTipEvent tip("Show the quotes of another quote database"), gone("");
  QApplication::sendEvent(&window, &tip), QApplication::sendEvent(&window, &gone);
  EXPECT_EQ(window.statusBar()->currentMessage(), stored);

  // The keypad's Enter does the same; with Ctrl held it does nothing. A
  // line added and dropped with No at the close box is said to be dropped.
  mode.reset();
  OnNextWindow<labour::frmLabour>([&](labour::frmLabour& form) {
    mode = form.Mode();
    AddAnItem(form, "2", false);
    Qt().QueueMessageBox([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
    Qt().Window(form)->close();
  });
  QTest::keyClick(window.QuoteList(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(mode, eEdit);
  EXPECT_TRUE(Has(window.statusBar()->currentMessage(), "changes were dropped (No to saving"));
  mode.reset();
  QTest::keyClick(window.QuoteList(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(mode.has_value());

  // F1 shows the keys, Help > About the version.
  window.activateWindow(); // back from the editors
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QStringList said; // the boxes from here on: back to the editor, else their one button
  Answer ok(Boxes(said, [](QMessageBox& box) {
    auto* back = box.findChild<QPushButton*>("BackToEditor");
    return back ? back : box.buttons().first();
  }));
  QTest::keyClick(&window, Qt::Key_F1);
  window.AboutAction()->trigger();
  ASSERT_EQ(said.size(), 2);
  EXPECT_TRUE(Has(said[0], "<b>Enter</b>"));
  EXPECT_TRUE(Has(said[1], QRegularExpression("Belvane Quote</b> \\d+\\.\\d+\\.\\d+")));

  // A store that fails (the database refuses new items, as a full disk or
  // a locked file would) stores nothing and says why; the estimator goes
  // back to the editor (the default), where the new line still is, and
  // stores it once the database takes it.
  Sql(dir.File("quotes.db"), "CREATE TRIGGER refuse BEFORE INSERT ON quote_items "
                             "BEGIN SELECT RAISE(ABORT, 'disk quota exceeded'); END");
  OnNextWindow<labour::frmLabour>([&](labour::frmLabour& form) { AddAnItem(form, "3"); });
  std::string kept;
  OnNextWindow<labour::frmLabour>([&](labour::frmLabour& form) {
    kept = form.FGSelectedLabour.TextMatrix(form.FGSelectedLabour.Rows() - 1, 0);
    Sql(dir.File("quotes.db"), "DROP TRIGGER refuse");
    Click(form.cmdClose);
  });
  QTest::mouseClick(window.EditLabourButton(), Qt::LeftButton);
  ASSERT_EQ(said.size(), 3);
  EXPECT_TRUE(Has(said[2], "were not stored: ") && Has(said[2], "disk quota exceeded"));
  EXPECT_TRUE(Has(said[2], "Nothing you typed is lost"));
  EXPECT_EQ(kept, added);
  EXPECT_EQ(quote::StoredSummary(store, "Q1001").lines.size(), after.lines.size() + 1);
  // Ctrl+Q quits.
  window.activateWindow(); // back from the boxes
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
}

// The editors' strips and the host's totals come from one rule: the same
// figures for a quote with report-only, blended, hand-rated and hand-typed
// lines and a report-only part.
TEST_F(QuoteHostTest, TheEditorsStripsAndTheHostShowTheSameTotals) {
  data::RecordsetPtr labour = store.LoadItems("Q1001", data::ItemKind::Labour);
  bool rated = false, blended = false;
  labour->MoveFirst();
  labour->Collect("report_on", data::Value(int16_t(1)));
  for (labour->MoveNext(); !labour->Eof(); labour->MoveNext()) {
    const std::string category = labour->Collect("Category").ToText();
    if (category == "R&R" && !rated) rated = (labour->Collect("rr_rate2", data::Value(71.5)), true);
    if (category == "PAINT" && !blended)
      blended = (labour->Collect("blend", data::Value(int16_t(1))), true);
  }
  ASSERT_TRUE(rated && blended);
  store.SaveItems("Q1001", *labour);
  data::RecordsetPtr parts = store.LoadItems("Q1001", data::ItemKind::Parts);
  parts->MoveFirst();
  parts->Collect("report_on", data::Value(int16_t(1)));
  store.SaveItems("Q1001", *parts);

  quote::QuoteWindow window(store);
  window.show();
  ASSERT_TRUE(window.SelectQuote("Q1001"));
  auto cell = [&](int row, int column) { return window.Totals()->item(row, column)->text(); };
  QString labourStrip, partsStrip;
  OnNextWindow<labour::frmLabour>([&](labour::frmLabour& form) {
    AddAnItem(form, "2.25", false);
    labourStrip = Strip(form);
    Click(form.cmdClose);
  });
  QTest::mouseClick(window.EditLabourButton(), Qt::LeftButton);
  EXPECT_NE(cell(3, 1), "0.00"); // report-only hours, apart
  QString labourShown;
  for (int r = 0; r < 3; ++r)
    labourShown += cell(r, 0) + " " + cell(r, 1) + " h  " + cell(r, 2) + "    ";
  labourShown += "Report only " + cell(3, 1) + " h    Labour " + cell(4, 1) + " h  " + cell(4, 2);
  EXPECT_EQ(labourStrip, labourShown);

  OnNextWindow<parts::frmParts>(
      [&](parts::frmParts& form) { partsStrip = Strip(form), Click(form.cmdClose); });
  QTest::mouseClick(window.EditPartsButton(), Qt::LeftButton);
  // The sample's parts were priced with the previous markups: the strip
  // says so after the totals, which the host then shows as stored.
  EXPECT_EQ(partsStrip.section("\nRepriced with today's markups: ", 0, 0),
            "Parts at cost " + cell(5, 2) + "    With markup " + cell(6, 2) + "    Margin " +
                cell(7, 2));
  EXPECT_TRUE(partsStrip.contains("Repriced with today's markups: ")) << partsStrip.toStdString();
  EXPECT_TRUE(window.QuoteStatus()->text().endsWith("Total " + cell(8, 2)));
}

// The output of a PDF tool of poppler-utils.
std::string Output(const QString& tool, const QStringList& arguments) {
  QProcess run;
  run.start(tool, arguments);
  run.waitForFinished();
  return run.readAll().toStdString();
}

// The printed quote: the sample quotes come once; under a decimal comma,
// with stored figures finer than the editors' cells (1.234 hours at 71.505,
// three parts at 10.005) and parts enough for two pages, the PDF has every
// part's side, part number, type and quantity, the rates and markups, the
// version and the time printed, "Page n of 2" on each page, and every figure
// of both editors' strips as they show them.
TEST_F(QuoteHostTest, TheQuotePrintsTheEditorsFiguresOnNumberedA4Pages) {
  ASSERT_EQ(std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null"), 0)
      << "pdftotext and pdfinfo (poppler-utils) are missing: scripts/install-deps.sh";
  EXPECT_EQ(quote::AddSampleQuotes(store), 0); // not twice
  data::RecordsetPtr labour = store.LoadItems("Q1001", data::ItemKind::Labour);
  labour->Find("Category = 'R&R'", 0, data::adSearchForward, data::adBookmarkFirst);
  labour->Collect("rrhour", data::Value(1.234)), labour->Collect("rr_rate2", data::Value(71.505));
  store.SaveItems("Q1001", *labour);
  data::RecordsetPtr parts = store.LoadItems("Q1001", data::ItemKind::Parts);
  parts->Collect("qty", data::Value(3.0)), parts->Collect("unitcost", data::Value(10.005));
  parts->Collect("rrhour", data::Value(13.0065));
  for (int i = 0; i < 40; ++i) {
    parts->AddNew();
    for (const auto& [field, value] : std::initializer_list<std::pair<const char*, data::Value>>{
             {"DELITEM", data::Value(false)},
             {"tag", data::Value("1")},
             {"qtnno", data::Value("Q1001")},
             {"Category", data::Value("PRT")},
             {"itemno", data::Value(std::to_string(900 + i))},
             {"script", data::Value("Bracket L/H")},
             {"side", data::Value("L")},
             {"mark", data::Value("U")},
             {"qty", data::Value(2.0)},
             {"unitcost", data::Value(1.5)},
             {"rrhour", i == 2 ? data::Value() : data::Value(1.8)}, // 902: priced as shown
             {"partno", data::Value("PN-" + std::to_string(i))}})
      parts->Collect(field, value);
  }
  store.SaveItems("Q1001", *parts);

  const text::ScopedNumberLocale comma({",", "."});
  quote::QuoteWindow window(store);
  ASSERT_TRUE(window.SelectQuote("Q1001"));
  QString strips;
  OnNextWindow<labour::frmLabour>(
      [&](labour::frmLabour& form) { strips = Strip(form), Click(form.cmdClose); });
  QTest::mouseClick(window.ViewLabourButton(), Qt::LeftButton);
  OnNextWindow<parts::frmParts>(
      [&](parts::frmParts& form) { strips += "    " + Strip(form), Click(form.cmdClose); });
  QTest::mouseClick(window.ViewPartsButton(), Qt::LeftButton);
  ASSERT_TRUE(Has(strips, "Labour ") && Has(strips, "Margin "));

  const std::string pdf = dir.File("Q1001.pdf");
  ASSERT_TRUE(window.ExportPdf(QString::fromStdString(pdf)));
  EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), "Q1001: exported to " + pdf + ".");
  const std::string info = Output("pdfinfo", {QString::fromStdString(pdf)});
  EXPECT_NE(info.find("(A4)"), std::string::npos);
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  const QString text =
      QString::fromStdString(Output("pdftotext", {"-layout", QString::fromStdString(pdf), "-"}));
  const QRegularExpression figure("-?[0-9][0-9.]*,[0-9]+");
  for (auto it = figure.globalMatch(strips); it.hasNext();)
    EXPECT_TRUE(Has(text, it.next().captured()));
  const int version = store.History("Q1001").at(0).version;
  for (const QString& wanted :
       {QString("Page 1 of 2"), QString("Page 2 of 2"),
        "Quote Q1001, version " + QString::number(version), QString("printed "),
        QString("R&R 55,00 (1 line at its own rate), Repair 60,00"),
        QString("New 30,00 %, Used and exchange 20,00 %"), QString("Remove and replace (R&R)")})
    EXPECT_TRUE(Has(text, wanted));
  EXPECT_TRUE(Has(text, QRegularExpression("1,23 +71,51 +87,96"))); // as the cells show them
  EXPECT_TRUE(Has(text, QRegularExpression("902 +Bracket L/H +L +PN-2 +Used +2 +1,50 +20,00 % "
                                           "+1,800 +3,60")));
  // Every part type in the estimator's words, as the host and the page name them.
  for (const auto& [letter, words] : std::vector<std::pair<std::string, std::string>>{
           {"", "New"}, {"u", "Used"}, {"X", "Exchange"}, {"C", "Recore"}, {"A", "After market"}})
    EXPECT_EQ(quote::PartTypeName(letter), words);
  // The first page as a picture, for docs/screenshots.
  if (const char* folder = std::getenv("BELVANE_SCREENSHOTS"); folder && *folder) {
    const std::string picture =
        "pdftoppm -png -r 80 -singlefile '" + pdf + "' '" + folder + "/quote-print'";
    EXPECT_EQ(std::system(picture.c_str()), 0);
  }
}

// Quote > New quote... from the keyboard, under a decimal comma: a figure
// refused is said in the dialog, its field focused with the text kept; the
// quote made is selected, in its history. Change header: a new markup is a
// version, and the next parts edit reprices the part priced with the one
// it replaced, as its strip tells.
TEST_F(QuoteHostTest, TheHostMakesAQuoteAndChangesItsMarkupFromTheKeyboard) {
  const text::ScopedNumberLocale comma({",", "."});
  quote::QuoteWindow window(store);
  ShowActive(window);
  QStringList problems;
  // Types `typed` into the field of Alt+`key`, presses Enter; again with
  // `fixed` after a refusal.
  const auto answer = [&](Qt::Key key, const QString& typed, const QString& fixed) {
    return [&, key, typed, fixed, busy = std::make_shared<bool>(false)](QWidget* modal) {
      auto* dialog = dynamic_cast<quote::QuoteHeaderDialog*>(modal);
      if (!dialog || *busy || !QTest::qWaitForWindowActive(dialog)) return false;
      QCoreApplication::processEvents(); // an activation still on its way comes first
      if (QApplication::activeWindow() != dialog) return dialog->activateWindow(), false;
      *busy = true; // the timer fires again while the window comes up
      ExpectEveryWidgetNamed(*dialog);
      QTest::keyClick(dialog, key, Qt::AltModifier);
      QTest::keyClicks(dialog->focusWidget(), typed);
      QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
      if (dialog->isVisible()) {
        problems << dialog->Problem()->text() + " | " +
                        qobject_cast<QLineEdit*>(dialog->focusWidget())->text();
        QTest::keyClicks(dialog->focusWidget(), fixed);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
      }
      return !dialog->isVisible();
    };
  };
  {
    Answer made(answer(Qt::Key_R, "55.5", "57,5"));
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  }
  ASSERT_EQ(problems.size(), 1);
  EXPECT_EQ(problems[0], "The R&R rate \"55.5\" is not a number: type an hourly rate from 0,00 "
                         "to 9.999,99. | 55.5");
  ASSERT_EQ(window.CurrentQuote(), "Q1005");
  const data::QuoteHeader made = *store.GetQuote("Q1005");
  EXPECT_EQ(std::tuple(made.rrRate, made.make.empty(), made.newMarkup),
            std::tuple(57.5, false, 30.0));
  EXPECT_TRUE(Has(window.statusBar()->currentMessage(), "Q1005: made (version 1), "));

  ASSERT_TRUE(window.SelectQuote("Q1001"));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window)); // the window takes the keys back
  {
    Answer changed(answer(Qt::Key_E, "1000", "40"));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
  }
  ASSERT_EQ(problems.size(), 2);
  EXPECT_TRUE(Has(problems[1], "The new parts markup 1.000,00 is more than a quote takes"));
  const data::QuoteHeader now = *store.GetQuote("Q1001");
  EXPECT_EQ(std::tuple(now.newMarkup, now.oldNewMarkup), std::tuple(40.0, 30.0));
  EXPECT_TRUE(Has(window.statusBar()->currentMessage(),
                  "header changed (version 2): New parts markup 30 to 40. Parts at a "
                  "replaced markup are repriced at the next Edit parts."));
  QString strip;
  std::string first;
  OnNextWindow<parts::frmParts>([&](parts::frmParts& form) {
    strip = Strip(form);
    for (int r = 1; r < form.FGSelectedParts.Rows(); ++r) // the new part
      if (QString::fromStdString(form.FGSelectedParts.TextMatrix(r, 3)).trimmed().isEmpty())
        first = form.FGSelectedParts.TextMatrix(r, 0);
    Click(form.cmdClose);
  });
  QTest::keyClick(window.EditPartsButton(), Qt::Key_Space);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(Has(strip, QRegularExpression("Repriced with today's markups: .*" +
                                            QString::fromStdString(first) + " ")));
  // A new R&R rate: the lines given the old one keep it, and are told; Alt+C, the customer.
  for (const auto& [key, typed] : {std::pair(Qt::Key_R, "60"), std::pair(Qt::Key_C, "Ann Lee")}) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Answer changed(answer(key, typed, ""));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(key == Qt::Key_C ||
                Has(window.statusBar()->currentMessage(),
                    "R&R rate 55 to 60. 3 R&R lines keep their rate of 55,00."));
  }
  EXPECT_EQ(store.GetQuote("Q1001")->customer, "Ann Lee");
}

// Another workstation's saves: the window follows within a second with the
// quote still selected, and says so; printing follows first, so the page
// has the figures the window shows.
TEST_F(QuoteHostTest, AnotherWorkstationsSaveShowsAtOnceAndPrintsAsShown) {
  quote::QuoteWindow window(store);
  ShowActive(window);
  ASSERT_TRUE(window.SelectQuote("Q1002"));
  data::QuoteStore bills(dir.File("quotes.db"), {.who = {"bill", "pc-2"}});
  const auto billAddsAnHour = [&] {
    auto theirs = bills.LoadItems("Q1002", data::ItemKind::Labour);
    theirs->Find("Category = 'R&R'", 0, data::adSearchForward, data::adBookmarkFirst);
    theirs->Collect("rrhour", data::Value(theirs->Collect("rrhour").ToDouble() + 1));
    bills.SaveItems("Q1002", *theirs);
  };
  const auto total = [&] { return window.Totals()->item(8, 2)->text(); };
  const QString before = total();
  billAddsAnHour();
  const std::string pdf = dir.File("Q1002.pdf");
  ASSERT_TRUE(window.ExportPdf(QString::fromStdString(pdf))); // before the timer's turn
  EXPECT_NE(total(), before);
  EXPECT_TRUE(Has(QString::fromStdString(Output("pdftotext", {QString::fromStdString(pdf), "-"})),
                  total()));
  const QString second = total();
  billAddsAnHour();
  EXPECT_TRUE(QTest::qWaitFor([&] { return total() != second; }, 3000));
  EXPECT_EQ(window.CurrentQuote(), "Q1002");
  EXPECT_TRUE(Has(window.statusBar()->currentMessage(), "changed on another workstation"));
  EXPECT_TRUE(window.QuoteStatus()->text().endsWith("Total " + total()));
}

// Another database through File > Open, a bad file that keeps the current
// one; the estimator's column widths stay through both and a reload.
TEST_F(QuoteHostTest, OpenQuoteDatabaseSwitchesAndABadFileKeepsTheCurrentOne) {
  // Another database, told apart by its customer.
  // Two programs opening the new file at once add the samples once.
  const std::string otherPath = dir.File("other.db");
  data::QuoteStore other(otherPath);
  data::QuoteStore same(otherPath);
  std::latch start(2);
  int samples = 0;
  std::thread second([&] {
    start.arrive_and_wait();
    samples = quote::AddSampleQuotes(same);
  });
  start.arrive_and_wait();
  const int here = quote::AddSampleQuotes(other);
  second.join();
  ASSERT_EQ(samples + here, 4);
  ASSERT_EQ(other.ListQuotes().size(), 4u);
  EXPECT_EQ(other.LoadItems("Q1001", data::ItemKind::All)->RecordCount(),
            store.LoadItems("Q1001", data::ItemKind::All)->RecordCount());
  data::QuoteHeader renamed = *other.GetQuote("Q1003");
  renamed.customer = "Other Motors";
  other.SaveQuote(renamed);

  quote::QuoteWindow window(store);
  ShowActive(window);
  QTableWidget* list = window.QuoteList();
  // The first fill sizes the columns to what they hold.
  EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance("Harbour Fleet Services"));
  list->horizontalHeader()->resizeSection(1, 70); // as a drag on the header would
  window.Reload();                                // as after an editor closed
  EXPECT_EQ(list->columnWidth(1), 70);
  ASSERT_TRUE(window.SelectQuote("Q1003"));
  Answer pick([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return false;
    // Typed into its file name box, as selectFile leaves that box alone
    // while it has the focus.
    dialog->selectFile(QString::fromStdString(otherPath));
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
      name->setText(QString::fromStdString(otherPath));
    static_cast<QDialog*>(dialog)->accept(); // its Open button
    return true;
  });
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier); // File > Open quote database...
  ASSERT_EQ(pick.answered, 1);
  EXPECT_EQ(window.Store().Path(), otherPath);
  EXPECT_TRUE(window.windowTitle().startsWith("other.db"));
  EXPECT_EQ(window.CurrentQuote(), "Q1003");
  EXPECT_EQ(window.QuoteList()->item(2, 1)->text(), "Other Motors");
  EXPECT_EQ(window.statusBar()->currentMessage().toStdString(),
            "Opened " + otherPath + ": 4 quotes.");
  EXPECT_EQ(list->columnWidth(1), 70) << "after another database was opened";

  // Files that are not quote databases: plain text, a copy of the catalogue
  // (an SQLite database of another kind, which must stay as it was), tables
  // of the right names with the wrong columns, and no file at all.
  const std::string text = dir.File("notes.txt");
  std::ofstream(text) << "Not a database\n";
  const std::string catalogue = dir.File("catalogue.db");
  std::filesystem::copy_file(BELVANE_SAMPLE_CATALOGUE, catalogue);
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string catalogueBytes = bytes(catalogue);
  const std::string wrong = dir.File("wrong.db");
  Sql(wrong, "CREATE TABLE quotes (qtnno TEXT); CREATE TABLE quote_items (x)");
  for (const std::string& bad : {text, catalogue, wrong, dir.File("missing.db")}) {
    SCOPED_TRACE(bad);
    QStringList said;
    Answer ok(Boxes(said, [](QMessageBox& box) { return box.button(QMessageBox::Ok); }));
    EXPECT_FALSE(window.OpenDatabase(bad));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(Has(said[0], "is not a quote database"));
    EXPECT_TRUE(Has(said[0], "The quotes of other.db are still shown"));
    EXPECT_EQ(window.Store().Path(), otherPath);
    EXPECT_EQ(window.QuoteList()->rowCount(), 4);
    EXPECT_EQ(window.CurrentQuote(), "Q1003");
  }
  EXPECT_EQ(bytes(catalogue), catalogueBytes);
}

// While another workstation edits a quote, the estimator is told who edits
// it since when, and opens it to view; one that takes the quote while she
// edits it is told at once, and her save asks before storing. A stale save: the choice shown,
// nothing lost, both saves in the history; Quote > History lists each save
// and restores the first.
TEST_F(QuoteHostTest, ALeaseHeldElsewhereAndAStaleSaveShowTheirChoicesAndTheHistoryRestores) {
  quote::QuoteWindow window(store);
  window.show();
  ASSERT_TRUE(window.SelectQuote("Q1004"));
  data::QuoteStore bills(dir.File("quotes.db"), {.who = {"bill", "pc-2"}});
  const data::LeaseResult held = bills.TakeLease("Q1004");
  ASSERT_TRUE(held.taken);
  QStringList said;
  QString caption;
  {
    Answer view(
        Boxes(said, [](QMessageBox& box) { return box.findChild<QPushButton*>("OpenToView"); }));
    OnNextWindow<parts::frmParts>([&](parts::frmParts& form) {
      caption = Qt().Window(form)->windowTitle(), Click(form.cmdClose);
    });
    QTest::mouseClick(window.EditPartsButton(), Qt::LeftButton);
  }
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(
      Has(said[0], QRegularExpression("^Quote Q1004 is being edited by " +
                                      QString::fromStdString(bills.Options().who.Describe()) +
                                      " since \\d\\d:\\d\\d\\.")));
  EXPECT_TRUE(Has(said[0], "You can open it to look at it"));
  EXPECT_TRUE(
      Has(caption, QString::fromStdString("viewing Q1004  " + store.GetQuote("Q1004")->vehicle +
                                          " (read-only)")));
  EXPECT_TRUE(window.statusBar()->currentMessage().startsWith("Q1004: viewed, nothing to store."));
  EXPECT_EQ(store.CurrentLease("Q1004")->token, held.lease.token); // the holder's, untouched
  bills.ReleaseLease(held.lease);
  EXPECT_TRUE(store.TakeLease("Q1004").taken);

  // Bill's program takes the quote while the estimator edits it (her lease
  // lapsed): she is told beside the open editor, and her save asks first.
  ASSERT_TRUE(window.SelectQuote("Q1003"));
  QString notice;
  QPointer<QMessageBox> told;
  OnNextWindow<labour::frmLabour>([&](labour::frmLabour& form) {
    AddAnItem(form, "2", false);
    data::QuoteEditSession& session = *window.EditSession();
    bills.ReleaseLease(session.Status().lease);
    ASSERT_TRUE(bills.TakeLease("Q1003").taken);
    session.RenewSoon();
    QMessageBox* box = nullptr;
    while (!(box = Qt().Window(form)->findChild<QMessageBox*>("LeaseLost")))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    notice = box->text();
    ExpectEveryWidgetNamed(*box);
    told = box; // left open: it goes as the editor closes, not to lie over the question
    Click(form.cmdClose);
  });
  { // The box of a save that finds the quote taken: Drop my changes drops them.
    Answer drop(
        Boxes(said, [](QMessageBox& b) { return b.findChild<QPushButton*>("DropChanges"); }));
    EXPECT_EQ(quote::AskLeaseTaken(&window, data::LeaseTaken(held)), quote::LeaseTakenChoice::Drop);
  }
  said.clear();
  {
    Answer anyway(Boxes(said, [&told](QMessageBox& box) {
      EXPECT_FALSE(told && told->isVisible());
      return box.findChild<QPushButton*>("StoreAnyway");
    }));
    QTest::mouseClick(window.EditLabourButton(), Qt::LeftButton);
  }
  EXPECT_TRUE(Has(notice, "Quote Q1003 is being edited by bill on pc-2 since"));
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(Has(said[0], QRegularExpression("frees itself at \\d\\d:\\d\\d\\. .*not stored")));
  EXPECT_TRUE(Has(window.statusBar()->currentMessage(), "Stored although bill on pc-2"));
  EXPECT_EQ(quote::StoredSummary(store, "Q1003").lines.size(), 1u);
  bills.ReleaseLease(*bills.CurrentLease("Q1003"));

  said.clear();
  ASSERT_TRUE(window.SelectQuote("Q1001"));
  const auto rrHours = [](data::QuoteStore& s) {
    std::vector<double> out;
    auto rs = s.LoadItems("Q1001", data::ItemKind::Labour);
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      if (rs->Collect("Category").ToText() == "R&R")
        out.push_back(rs->Collect("rrhour").ToDouble());
    return out;
  };

  // While the estimator types 5 into the first line's R&R hours, Bill's
  // program (whose lease had lapsed) saves a change to every R&R line.
  OnNextWindow<labour::frmLabour>([&](labour::frmLabour& form) {
    EXPECT_TRUE(Qt().Window(form)->windowTitle().contains("Q1001"));
    form.FGSelectedLabour.TextMatrix(1, col::kRRHours, "5");
    auto theirs = bills.LoadItems("Q1001", data::ItemKind::Labour);
    for (theirs->MoveFirst(); !theirs->Eof(); theirs->MoveNext())
      if (theirs->Collect("Category").ToText() == "R&R")
        theirs->Collect("rrhour", data::Value(theirs->Collect("rrhour").ToDouble() + 1));
    bills.SaveItems("Q1001", *theirs);
    Click(form.cmdClose);
  });
  // Back in the editor, the typed hours are still there.
  QString shownAgain;
  OnNextWindow<labour::frmLabour>([&](labour::frmLabour& form) {
    shownAgain = QString::fromStdString(form.FGSelectedLabour.TextMatrix(1, col::kRRHours));
    Click(form.cmdClose);
  });
  const std::vector<double> before = rrHours(store);
  {
    Answer choose(Boxes(said, [&said](QMessageBox& box) {
      EXPECT_EQ(box.defaultButton()->objectName(), "BackToEditor");
      return box.findChild<QPushButton*>(said.size() == 1 ? "BackToEditor" : "KeepMine");
    }));
    QTest::mouseClick(window.EditLabourButton(), Qt::LeftButton);
  }

  ASSERT_EQ(said.size(), 2);
  EXPECT_TRUE(Has(said[0], QRegularExpression("was saved by bill on pc-2 at [-\\d: ]+ while "
                                              "you edited it")));
  // Side by side: the line, the field, Bill's value and the estimator's.
  EXPECT_TRUE(
      Has(said[0], QRegularExpression("<th align=right>Stored now</th>.*<td>\\S+ &quot;"
                                      ".*\\(R&amp;R\\)</td><td>R&amp;R hours</td><td "
                                      "align=right>[\\d.]+</td><td align=right>5.00</td>")));
  EXPECT_FALSE(Has(said[0], "error"));
  EXPECT_EQ(shownAgain, "5.00");
  const std::vector<double> after = rrHours(store);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::count(after.begin(), after.end(), 5.0), 1); // the estimator's line, kept
  EXPECT_TRUE(window.statusBar()->currentMessage().contains("Your lines were kept"));
  // Bill's save stays in the history, and so does the estimator's.
  const auto history = store.History("Q1001");
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(history[1].by.user, "bill");
  EXPECT_FALSE(store.CurrentLease("Q1001")); // released on close

  QStringList changes; // Bill's save, as the dialog tells it
  QString changedBy;
  int versions = 0;
  Answer restore([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal))
      return box->button(QMessageBox::Yes)->click(), true;
    if (modal->objectName() != "QuoteHistory" || versions > 0) return false;
    auto* table = modal->findChild<QTableWidget*>("Versions");
    versions = table->rowCount();
    table->selectRow(1);
    auto* shown = modal->findChild<QTableWidget*>("Changes");
    for (int c = 0; c < shown->columnCount() && shown->rowCount() > 0; ++c)
      changes << shown->item(0, c)->text();
    changedBy = modal->findChild<QLabel*>("ChangedBy")->text();
    ExpectEveryWidgetNamed(*modal);
    table->selectRow(versions - 1); // the first save: the sample lines
    // Clicked once this answer returns: the question it asks is answered
    // by the next one.
    QMetaObject::invokeMethod(modal->findChild<QPushButton*>("Restore"), "click",
                              Qt::QueuedConnection);
    return true;
  });
  window.HistoryAction()->trigger(); // Quote > History...
  EXPECT_EQ(versions, static_cast<int>(history.size()));
  // Each line Bill changed, with its values before and after, in the
  // editors' words; who saved it and when.
  ASSERT_EQ(changes.size(), 5);
  EXPECT_EQ(changes[0], "Changed");
  EXPECT_TRUE(Has(changes[1], QRegularExpression("^\\S+ \".*\" \\(R&R\\)$")));
  EXPECT_EQ(changes.mid(2),
            QStringList({"R&R hours", QString::fromStdString(quote::Hours(before[0])),
                         QString::fromStdString(quote::Hours(before[0] + 1))}));
  EXPECT_TRUE(Has(changedBy, QRegularExpression("^Version \\d+, saved .* by bill on pc-2")));
  EXPECT_TRUE(Has(window.statusBar()->currentMessage(), "restored as version"));
  EXPECT_EQ(store.History("Q1001")[0].note, "restored version 1");
  EXPECT_EQ(rrHours(store), before);

  // The parts editor reprices the sample's parts as it opens; Bill changes
  // a price and a quantity meanwhile. The price is told as repriced, not as
  // changed by the estimator; taking the stored lines keeps Bill's price,
  // and his quantity merges with no question.
  restore.timer.stop();
  said.clear();
  std::string repriced;
  OnNextWindow<parts::frmParts>([&](parts::frmParts& form) {
    ASSERT_FALSE(form.Repriced().empty());
    repriced = "ITEMID = " + form.Repriced()[0].itemId;
    auto theirs = bills.LoadItems("Q1001", data::ItemKind::Parts);
    theirs->Find(repriced, 0, data::adSearchForward, data::adBookmarkFirst);
    theirs->Collect("qty", data::Value(int16_t(5)));
    theirs->Collect("rrhour", data::Value(999.5));
    bills.SaveItems("Q1001", *theirs);
    Click(form.cmdClose);
  });
  {
    Answer choose(
        Boxes(said, [](QMessageBox& box) { return box.findChild<QPushButton*>("TakeStored"); }));
    QTest::mouseClick(window.EditPartsButton(), Qt::LeftButton);
  }
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(Has(said[0], QRegularExpression("Price with markup</td><td align=right>999.500</td>"
                                              "<td align=right>[\\d.]+ \\(repriced by the editor")))
      << said[0].toStdString();
  auto parts = store.LoadItems("Q1001", data::ItemKind::Parts);
  parts->Find(repriced, 0, data::adSearchForward, data::adBookmarkFirst);
  EXPECT_EQ(parts->Collect("qty").ToText(), "5");
  EXPECT_EQ(parts->Collect("rrhour").ToDouble(), 999.5);
}
