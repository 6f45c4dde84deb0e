// The history dialog (history_dialog.hpp).
#include "history_dialog.hpp"

#include "quote_widgets.hpp"
#include "quotes/edit_session.hpp"
#include "text/error.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace belvane::quote {

namespace {

// "bill on pc-2", with the database's login where it says otherwise.
QString Who(const data::SavedVersion& v) {
  const QString by = Q(v.by.Describe());
  // The login is added only when it is set and differs from the saved user. For example, user
  // "bill" with login "admin" gives "bill on pc-2 (login admin)".
  return v.login.empty() || v.login == v.by.user ? by : by + " (login " + Q(v.login) + ")";
}

// A row of what a version changed: the line, the field in the editors'
// words, its value before and after.
void AddChange(QTableWidget& table, const QString& kind, const std::string& line,
               const data::HeaderChange& field) {
  const int r = table.rowCount();
  // Rows are appended, so they keep the order in which the caller adds them.
  table.insertRow(r);
  table.setItem(r, 0, Cell(kind));
  table.setItem(r, 1, Cell(LineText(line)));
  table.setItem(r, 2, Cell(Q(field.field)));
  table.setItem(r, 3, Cell(Q(field.before), true));
  table.setItem(r, 4, Cell(Q(field.after), true));
}

} // namespace

int ShowHistoryDialog(QWidget* parent, data::QuoteStore& store, const std::string& qtnno,
                      const std::function<void(const std::string&)>& restored) {
  std::vector<data::SavedVersion> versions;
  try {
    // The history is read before any window exists. A read failure only shows a warning and
    // returns Rejected, with no dialog shown.
    versions = store.History(qtnno);
  } catch (const Error& e) {
    QMessageBox::warning(
        parent, "History",
        Q("The history of quote " + qtnno + " cannot be read.\n\n" + e.Description()));
    return QDialog::Rejected;
  }
  QDialog dialog(parent);
  dialog.setObjectName("QuoteHistory");
  const auto quote = store.GetQuote(qtnno);
  // When GetQuote finds no quote, the title shows only the quote number.
  dialog.setWindowTitle(Q("History of " + qtnno + (quote ? "  " + quote->vehicle : "")));
  auto* layout = new QVBoxLayout(&dialog);
  auto* table =
      MakeTable({"Version", "Saved", "By", "Added", "Changed", "Removed", "Note"}, &dialog);
  table->setObjectName("Versions");
  table->setAccessibleName("Saved versions");
  table->horizontalHeader()->setStretchLastSection(true);
  table->setRowCount(static_cast<int>(versions.size()));
  for (int r = 0; r < table->rowCount(); ++r) {
    const data::SavedVersion& v = versions[static_cast<size_t>(r)];
    // Each change's kind, taken as an integer, picks its counter. Counters 0 to 2 fill the Added,
    // Changed and Removed columns, 3 to 5, in that order.
    int counts[3] = {0, 0, 0};
    for (const data::ItemChange& c : v.changes)
      ++counts[static_cast<int>(c.kind)];
    table->setItem(r, 0, Cell(QString::number(v.version), true));
    table->setItem(r, 1, Cell(TimeText(v.at)));
    table->setItem(r, 2, Cell(Who(v)));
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
  auto* said = new QLabel(&dialog);
  said->setObjectName("ChangedBy");
  said->setWordWrap(true);
  auto* changes = MakeTable({"", "Line", "What", "Was", "Is now"}, &dialog);
  changes->setObjectName("Changes");
  changes->setAccessibleName("What the chosen version changed");
  changes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  layout->addWidget(said);
  layout->addWidget(changes, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QPushButton* restore = buttons->addButton("&Restore this version", QDialogButtonBox::ActionRole);
  restore->setObjectName("Restore");
  restore->setToolTip("Make the quote's lines those of the chosen version again, as a new save");
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  // Table rows follow the order of versions one for one, so the current row indexes it directly.
  // There is no version when no row is current or the row is out of range.
  const auto chosen = [table, &versions]() -> const data::SavedVersion* {
    const int row = table->currentRow();
    return row < 0 || row >= static_cast<int>(versions.size())
               ? nullptr
               : &versions[static_cast<size_t>(row)];
  };
  // Each selection change rebuilds the lower table: the header's changes first, then the line
  // changes read from the store for that version.
  QObject::connect(table, &QTableWidget::itemSelectionChanged, &dialog, [&] {
    const data::SavedVersion* v = chosen();
    restore->setEnabled(v != nullptr);
    changes->setRowCount(0);
    // Clearing the label leaves the change table empty and the restore button disabled.
    if (!v) return said->clear();
    said->setText(Q("Version " + std::to_string(v->version) + ", saved ") + TimeText(v->at) +
                  " by " + Who(*v) + (v->note.empty() ? QString() : ": " + Q(v->note)) + ".");
    try {
      for (const data::HeaderChange& h : v->header)
        AddChange(*changes, "Changed", "Quote header", h);
      // Line changes are read from the store on every selection, not kept. If the read fails, the
      // rows already added stay and the error is appended to the label.
      for (const data::LineChange& line : store.VersionChanges(qtnno, v->version)) {
        const QString kind = line.kind == data::ItemChange::Kind::Added     ? "Added"
                             : line.kind == data::ItemChange::Kind::Changed ? "Changed"
                                                                            : "Removed";
        // A line with no field changes still gets one row, with empty field, before and after.
        if (line.fields.empty()) AddChange(*changes, kind, line.line, {});
        for (const data::HeaderChange& f : line.fields)
          AddChange(*changes, kind, line.line, f);
      }
    } catch (const Error& e) {
      said->setText(said->text() + Q(" What it changed cannot be read: " + e.Description()));
    }
    // This note is also appended after a read error when nothing was added.
    if (changes->rowCount() == 0) said->setText(said->text() + " No lines changed.");
    changes->resizeColumnToContents(0);
    for (int c = 2; c < 5; ++c)
      changes->resizeColumnToContents(c);
  });
  QObject::connect(restore, &QPushButton::clicked, &dialog, [&] {
    const data::SavedVersion* v = chosen();
    if (!v) return;
    // The version number is copied before the question is asked, and the later messages use only
    // this copy.
    const int version = v->version;
    if (QMessageBox::question(&dialog, "Restore a version",
                              Q("Make the lines of quote " + qtnno + " those of version " +
                                std::to_string(version) +
                                " again? This is stored as a new save; every version stays in "
                                "the history.")) != QMessageBox::Yes)
      return;
    std::string message;
    try {
      // The restore runs only while this edit session holds the quote's lease, so it does not
      // write under another workstation's open editor.
      data::QuoteEditSession edit(store, qtnno);
      const data::LeaseResult lease = edit.Open();
      if (!lease.taken) {
        QMessageBox::information(&dialog, "Quote in use",
                                 Q(lease.Describe() + "\n\nRestore the version once they "
                                                      "close it."));
        // A refused lease leaves the dialog open and does not call restored.
        return;
      }
      const data::SaveSummary saved = store.RestoreVersion(qtnno, version);
      // A saved version of 0 means nothing was stored, because the lines already matched the
      // chosen version.
      message = saved.version == 0
                    ? qtnno + ": the lines are those of version " + std::to_string(version) +
                          " already; nothing stored."
                    : qtnno + ": version " + std::to_string(version) + " restored as version " +
                          std::to_string(saved.version) + ".";
    } catch (const Error& e) {
      message =
          qtnno + ": version " + std::to_string(version) + " not restored. " + e.Description();
      // After the warning, the failure message still goes to restored and the dialog still closes.
      QMessageBox::warning(&dialog, "Version not restored", Q(message));
    }
    restored(message);
    dialog.accept();
  });
  // Selecting the first row fires the selection handler, so the newest version's changes show at
  // once.
  if (table->rowCount() > 0) table->selectRow(0);
  // Without this, the restore button would stay enabled when there are no versions.
  restore->setEnabled(chosen() != nullptr);
  // Its designed size, or the screen's room where that is less.
  const QScreen* shown = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // For example, a screen with 1280×540 available gives 980×540.
  dialog.resize(shown ? QSize(980, 600).boundedTo(shown->availableGeometry().size())
                      : QSize(980, 600));
  // The result is Accepted only after a restore was attempted past the lease check; Close gives
  // Rejected.
  return dialog.exec();
}

} // namespace belvane::quote
