#pragma once
// The demo host's main window: the quotes of the database with their
// vehicles, the selected quote's context, buttons that open the labour
// or parts editor in edit or view mode, and the quote's labour lines, parts and
// totals (labour, parts at cost and with markup, margin), read again from
// the database after each edit and whenever another program changed it. A
// menu opens another quote database, quits, lists the keys and tells what
// the program is; the status bar says what the last editor session did.
//
// An edit runs as every host does it, through data::QuoteEditSession: the
// quote's edit lease is taken (another workstation editing the quote is
// named, with when it frees itself, and the quote can be opened to view
// instead), the quote's items are loaded into a record set, CForms opens the
// editor over it (blocking until the estimator closes it; the editor's
// caption names the quote and its vehicle) while the session renews the
// lease off the GUI thread, and what changed is stored in one transaction.
// A lease another workstation took meanwhile is told at once, in a box
// beside the open editor, and the save then asks before storing over it. A
// save refused because another save changed the same lines names them and
// offers to keep the estimator's lines, to take the stored ones, or to go
// back to the editor with nothing lost. A save that fails otherwise stores
// nothing, says why and keeps the lines to try again or to edit again,
// unless the estimator drops them (the questions: quote_dialogs.hpp).
// Quote > History lists the quote's saved versions with what each changed
// and brings one back as a new save.

#include "editor/edit_mode.hpp"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QDialog;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace belvane {
class CForms;
}
namespace belvane::data {
class QuoteStore;
class QuoteEditSession;
class Recordset;
struct LeaseStatus;
struct SaveChoices;
struct QuoteHeader;
struct SaveSummary;
enum class ItemKind;
using RecordsetPtr = std::shared_ptr<Recordset>;
} // namespace belvane::data

namespace belvane::quote {

class QuoteWindow : public QMainWindow {
  Q_OBJECT
public:
  explicit QuoteWindow(data::QuoteStore& store, QWidget* parent = nullptr);
  ~QuoteWindow() override;

  // Reads the quote list again, keeping the selection where it can. The
  // columns are sized to their contents on the first fill only: widths the
  // estimator set stay.
  void Reload();
  bool SelectQuote(const std::string& qtnno);
  std::string CurrentQuote() const;
  // The labour editor over the selected quote; returns what was done (also
  // shown in the status bar).
  std::string OpenLabour(EQuoteEditMode mode);
  // The parts editor over the selected quote's parts, likewise.
  std::string OpenParts(EQuoteEditMode mode);
  data::QuoteStore& Store() const noexcept { return *store_; }
  // The edit session of the editor open now (null when none is).
  data::QuoteEditSession* EditSession() const noexcept { return session_; }
  // The selected quote's saved versions (Quote > History...): a dialog
  // listing them with what each changed, and a button that restores the
  // chosen one as a new save. Returns the dialog's result.
  int ShowHistory();
  // Shows the quotes of the quote database at `path` instead. A file that
  // is not a quote database is left untouched: a message box says why and
  // the current database stays. Returns whether the window switched.
  bool OpenDatabase(const std::string& path);
  // The selected quote as printed (header, vehicle, labour lines by
  // operation, parts, totals), written to a PDF file at `path` (File >
  // Export PDF... asks where). Returns whether it was written; says so in
  // the status bar, and why not in a message box.
  bool ExportPdf(const QString& path);
  // File > Print...: the printer dialog, then the selected quote on A4.
  void PrintQuote();
  // Follows the quote database: when another program changed it, the
  // quotes are read again (the selection and the estimator's place in the
  // lines kept) and the status bar says so for a while; true when what is
  // shown changed. A timer asks every second (every 30 while the database
  // does not answer, which the status bar tells); not while an editor is
  // open, whose close reads the quote again. Printing asks first, so what
  // prints is what the window shows.
  bool FollowDatabase();
  static constexpr int kFollowMs = 1000;
  static constexpr int kFollowTroubleMs = 30000;
  static constexpr int kChangeToldMs = 8000;
  // Quote > New quote... (Ctrl+N, the New quote button): the dialog that
  // makes a quote, then the new quote selected. Returns what was done (also
  // in the status bar; empty when the estimator cancelled).
  std::string NewQuote();
  // Quote > Change header... (Ctrl+Shift+H, the Change header button): the
  // selected quote's customer, schedule, rates and markups, stored as a
  // version. Returns what was done, likewise.
  std::string ChangeHeader();
  // The reference of the host's keys and mouse actions (Help > Keys).
  static QString KeysText();

  QPushButton* EditLabourButton() const noexcept { return editLabour_; }
  QPushButton* ViewLabourButton() const noexcept { return viewLabour_; }
  QPushButton* EditPartsButton() const noexcept { return editParts_; }
  QPushButton* ViewPartsButton() const noexcept { return viewParts_; }
  QPushButton* NewQuoteButton() const noexcept { return newQuoteButton_; }
  QPushButton* ChangeHeaderButton() const noexcept { return changeHeaderButton_; }
  QTableWidget* QuoteList() const noexcept { return quotes_; }
  QTableWidget* Lines() const noexcept { return lines_; }
  QTableWidget* Parts() const noexcept { return parts_; }
  QTableWidget* Totals() const noexcept { return totals_; }
  // The selected quote in one line (number, vehicle, lines, parts, total).
  QLabel* QuoteStatus() const noexcept { return quoteStatus_; }
  QAction* OpenAction() const noexcept { return open_; }
  QAction* QuitAction() const noexcept { return quit_; }
  QAction* KeysAction() const noexcept { return keys_; }
  QAction* AboutAction() const noexcept { return about_; }
  QAction* HistoryAction() const noexcept { return history_; }
  QAction* NewQuoteAction() const noexcept { return newQuote_; }
  QAction* ChangeHeaderAction() const noexcept { return changeHeader_; }
  QAction* PrintAction() const noexcept { return print_; }
  QAction* ExportPdfAction() const noexcept { return exportPdf_; }

protected:
  // Enter or Return on the quote list opens the quote's labour to edit.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Shown the first time: the window with its frame inside the screen's room.
  void showEvent(QShowEvent* event) override;

private:
  void MakeMenus();
  void ShowQuote();
  void ChooseDatabase(); // File > Open quote database...
  void ChoosePdf();      // File > Export PDF...
  void ShowKeys();
  void ShowAbout();
  // Loads the quote's items of one kind, runs an editor over them (`open`
  // returns what more it has to report) and, in edit mode, stores what
  // changed; a failure stores nothing and says why.
  using EditorCall =
      std::function<std::string(data::RecordsetPtr&, data::QuoteHeader&, EQuoteEditMode)>;
  std::string OpenEditor(EQuoteEditMode mode, data::ItemKind kind, const EditorCall& open);
  // Saves the edited items, a conflict settled as the estimator chooses;
  // nothing when the estimator goes back to the editor from it.
  std::optional<data::SaveSummary> SaveOrSettle(data::QuoteEditSession& session,
                                                data::ItemKind kind, data::Recordset& items,
                                                const data::SaveChoices& choices,
                                                std::string& note);
  // What the session of edit number `edit` told of its lease: in the status
  // bar, and a lease another workstation took in a box beside the editor.
  void ShowLease(int edit, const data::LeaseStatus& status);
  // What a header change of the labour rates does to the quote's lines.
  std::string LabourRatesNote(const data::QuoteHeader& was, const data::QuoteHeader& is);
  void Report(const std::string& message);
  CForms& Forms();

  struct State;                              // the quote list and CForms
  data::QuoteStore* store_;                  // the database shown
  std::unique_ptr<data::QuoteStore> opened_; // one opened from the menu
  std::unique_ptr<State> state_;
  data::QuoteEditSession* session_ = nullptr; // while an editor is open to edit
  int edits_ = 0;                             // edits begun, to tell them apart
  QPointer<QMessageBox> leaseNotice_;         // a lease lost, told
  bool editorShown_ = false;                  // the editor itself, not a question after it
  bool columnsSized_ = false;
  bool fitted_ = false; // kept inside the screen once, as first shown
  QTableWidget* quotes_;
  QLabel* title_;
  QLabel* vehicle_;
  QLabel* context_;
  QPushButton* editLabour_;
  QPushButton* viewLabour_;
  QPushButton* editParts_;
  QPushButton* viewParts_;
  QPushButton* newQuoteButton_;
  QPushButton* changeHeaderButton_;
  QTableWidget* lines_;
  QTableWidget* parts_;
  QTableWidget* totals_;
  QLabel* quoteStatus_;
  QTimer* follow_ = nullptr;
  QString followTrouble_; // why the database did not answer the last time
  QString lastReport_;    // what the last editor session (or database change) did
  QAction* open_;
  QAction* quit_;
  QAction* keys_;
  QAction* about_;
  QAction* history_;
  QAction* newQuote_;
  QAction* changeHeader_;
  QAction* print_;
  QAction* exportPdf_;
};

} // namespace belvane::quote
