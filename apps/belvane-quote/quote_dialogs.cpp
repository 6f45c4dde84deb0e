// The questions around an edit (quote_dialogs.hpp).
#include "quote_dialogs.hpp"

#include "quote_widgets.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace belvane::quote {

namespace {

// A warning about lines not stored yet, with going back to the editor as its
// default (and Escape: it loses nothing) and two other choices, each a
// label and the object name a test finds it by. 0 for back to the editor,
// else the number of the choice taken (1 or 2).
using Choice = std::pair<const char*, const char*>;
int AskBackToEditorOr(QWidget* parent, const char* title, const QString& text, Choice first,
                      Choice second, Qt::TextFormat format = Qt::PlainText) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
  box.setTextFormat(format);
  QPushButton* back = box.addButton("&Back to the editor", QMessageBox::RejectRole);
  QPushButton* one = box.addButton(first.first, QMessageBox::AcceptRole);
  QPushButton* two = box.addButton(second.first, QMessageBox::DestructiveRole);
  back->setObjectName("BackToEditor");
  one->setObjectName(first.second);
  two->setObjectName(second.second);
  box.setDefaultButton(back);
  box.setEscapeButton(back);
  box.exec();
  return box.clickedButton() == one ? 1 : box.clickedButton() == two ? 2 : 0;
}

} // namespace

// The conflicting lines side by side: each line and field, the value the
// other save stored and the estimator's.
QString ConflictTable(const std::vector<data::ItemConflict>& conflicts) {
  const auto esc = [](const std::string& t) { return Q(t).toHtmlEscaped(); };
  const auto lineText = [](const std::string& line) { return LineText(line).toHtmlEscaped(); };
  QString rows = "<tr><th align=left>Line</th><th align=left>What</th><th align=right>Stored "
                 "now</th><th align=right>Yours</th></tr>";
  const auto row = [&rows](const QString& line, const QString& what, const QString& theirs,
                           const QString& yours) {
    rows += "<tr><td>" + line + "</td><td>" + what + "</td><td align=right>" + theirs +
            "</td><td align=right>" + yours + "</td></tr>";
  };
  for (const data::ItemConflict& c : conflicts) {
    if (c.removedByOther || c.removedHere || c.fields.empty()) {
      row(lineText(c.line), "the whole line", c.removedByOther ? "removed" : "changed",
          c.removedHere ? "removed" : "changed");
      continue;
    }
    for (const data::FieldConflict& f : c.fields)
      row(lineText(c.line), esc(f.field), esc(f.stored),
          esc(f.yours) + (c.repricedHere ? " (repriced by the editor with today's markups as it "
                                           "opened; not your change)"
                                         : ""));
  }
  return "<table cellspacing=0 cellpadding=4 border=1>" + rows + "</table>";
}

// Asks what to do with a save refused because another save changed the
// same lines. Going back to the editor is the default (and Escape): it
// loses nothing and overwrites nobody.
ConflictChoice AskConflict(QWidget* parent, const std::string& qtnno,
                           const std::vector<data::ItemConflict>& conflicts,
                           const data::SavedVersion* other) {
  // Who saved, and when, is said once in the sentence, not in a heading.
  const std::string by = other ? other->by.Describe() + " at " + TimeText(other->at).toStdString()
                               : std::string("someone else");
  const auto esc = [](const QString& t) { return t.toHtmlEscaped(); };
  const QString text =
      "<p>" +
      esc(Q("Quote " + qtnno + " was saved by " + by +
            " while you edited it, so your changes are not stored yet. Nothing you typed is "
            "lost.")) +
      "</p><p>These lines differ:</p>" + ConflictTable(conflicts) + "<p>" +
      esc("Keep my lines: store these lines as you see them (the other save stays in the "
          "quote's history).") +
      "<br>" +
      esc("Take the stored lines: keep the other save's values where they differ from yours and "
          "store the rest of your changes.") +
      "<br>" + esc("Back to the editor: look at your lines again; nothing is stored.") + "</p>";
  const int choice =
      AskBackToEditorOr(parent, "Quote saved by someone else", text, {"&Keep my lines", "KeepMine"},
                        {"&Take the stored lines", "TakeStored"}, Qt::RichText);
  return choice == 1   ? ConflictChoice::KeepMine
         : choice == 2 ? ConflictChoice::TakeStored
                       : ConflictChoice::BackToEditor;
}

std::vector<data::ItemConflict> MarkRepriced(std::vector<data::ItemConflict> conflicts,
                                             const data::Recordset& items,
                                             const std::vector<editor::PartRepricing>& repriced) {
  const auto idField = items.Fields().IndexOf("ITEMID");
  const auto priceField = items.Fields().IndexOf("rrhour");
  if (!idField || !priceField || repriced.empty()) return conflicts;
  for (data::ItemConflict& c : conflicts) {
    const std::string id = std::to_string(c.itemId);
    if (std::none_of(repriced.begin(), repriced.end(),
                     [&](const editor::PartRepricing& p) { return p.itemId == id; }))
      continue;
    for (size_t rec = 0; rec < items.StoredCount(); ++rec) {
      if (items.StoredStatus(rec) != data::RecordStatus::Modified ||
          items.StoredValue(rec, *idField).ToText() != id)
        continue;
      bool onlyPrice = true;
      for (size_t f = 0; f < items.Fields().Count() && onlyPrice; ++f)
        onlyPrice = f == *priceField || items.StoredValue(rec, f) == items.StoredOriginal(rec, f);
      c.repricedHere = onlyPrice;
    }
  }
  return conflicts;
}

// Asks what to do with lines a save could not store for any reason but
// another save's (a server gone, a text it cannot keep). Going back to the
// editor is the default (and Escape): nothing typed is lost.
SaveFailedChoice AskSaveFailed(QWidget* parent, const std::string& qtnno, const Error& failure) {
  const int choice = AskBackToEditorOr(
      parent, "Quote not stored",
      Q("The changes to quote " + qtnno + " were not stored: " + failure.Description() +
        "\n\nNothing you typed is lost.\nTry again: store the same lines again (once the quote "
        "server answers again, say).\nBack to the editor: look at your lines again; nothing is "
        "stored.\nDrop my changes: leave the quote as it was stored."),
      {"&Try again", "TryAgain"}, {"&Drop my changes", "DropChanges"});
  return choice == 1   ? SaveFailedChoice::TryAgain
         : choice == 2 ? SaveFailedChoice::Drop
                       : SaveFailedChoice::BackToEditor;
}

LeaseTakenChoice AskLeaseTaken(QWidget* parent, const data::LeaseTaken& taken) {
  const int choice = AskBackToEditorOr(
      parent, "Quote taken by another workstation",
      Q(taken.Description() + "\n\nStore mine anyway: store your lines now; a line the other "
                              "workstation saved meanwhile is still not overwritten without "
                              "asking you.\nBack to the editor: look at your lines again; nothing "
                              "is stored.\nDrop my changes: leave the quote as it was stored."),
      {"&Store mine anyway", "StoreAnyway"}, {"&Drop my changes", "DropChanges"});
  return choice == 1   ? LeaseTakenChoice::StoreAnyway
         : choice == 2 ? LeaseTakenChoice::Drop
                       : LeaseTakenChoice::BackToEditor;
}

void ShowLeaseLost(QPointer<QMessageBox>& notice, QWidget* window,
                   const data::LeaseStatus& status) {
  // Beside the open editor (a child of the modal window takes input), or
  // over the window when none is open.
  if (!notice) {
    QWidget* over = QApplication::activeModalWidget();
    notice = new QMessageBox(QMessageBox::Warning, "Quote taken by another workstation", "",
                             QMessageBox::Ok, over ? over : window);
    notice->setObjectName("LeaseLost");
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::NonModal);
  }
  notice->setText(LeaseLostText(status));
  notice->show();
}

QString LeaseLostText(const data::LeaseStatus& status) {
  return Q(status.Describe() + "\n\nYou can go on editing: when you close the editor, you choose "
                               "whether to store your lines anyway.");
}

bool AskToView(QWidget* parent, const data::LeaseResult& refused) {
  QMessageBox box(QMessageBox::Information, "Quote in use",
                  Q(refused.Describe() +
                    "\n\nYou can open it to look at it. It can be changed here once they close "
                    "it."),
                  QMessageBox::NoButton, parent);
  QPushButton* view = box.addButton("Open to &view", QMessageBox::AcceptRole);
  view->setObjectName("OpenToView");
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(view);
  box.setEscapeButton(cancel);
  box.exec();
  return box.clickedButton() == view;
}

} // namespace belvane::quote
