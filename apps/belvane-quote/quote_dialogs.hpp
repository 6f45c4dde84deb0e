#pragma once
// The questions Belvane Quote asks around an edit, each in the estimator's
// words, with the choice that loses nothing as the default: a quote another
// workstation edits (open it to view?), a save refused because another save
// changed the same lines (keep mine, take the stored ones, back to the
// editor), a save over a lease another workstation took (store anyway,
// drop, back to the editor), a save that failed otherwise (try again, back
// to the editor, drop), and the notice of a lease lost while the editor is
// open. Every button has an object name the tests find it by.

#include "editor/repricing.hpp"
#include "quotes/edit_session.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace belvane::quote {

enum class ConflictChoice { BackToEditor, KeepMine, TakeStored };
// The lines are shown side by side: each field as `other` (the quote's
// newest save, when known) stored it, and as the estimator has it.
ConflictChoice AskConflict(QWidget* parent, const std::string& qtnno,
                           const std::vector<data::ItemConflict>& conflicts,
                           const data::SavedVersion* other);

// The conflicting lines, those the parts editor only repriced as it opened
// marked as such: a record whose one changed field is its price with markup
// and which the editor names as repriced is not the estimator's change.
std::vector<data::ItemConflict> MarkRepriced(std::vector<data::ItemConflict> conflicts,
                                             const data::Recordset& items,
                                             const std::vector<editor::PartRepricing>& repriced);

enum class SaveFailedChoice { BackToEditor, TryAgain, Drop };
// A save that failed for any reason but another save's or another holder's.
SaveFailedChoice AskSaveFailed(QWidget* parent, const std::string& qtnno, const Error& failure);

// A save refused because another workstation took the quote's lease:
// StoreAnyway saves the same lines, the versions still guarding theirs.
enum class LeaseTakenChoice { BackToEditor, StoreAnyway, Drop };
LeaseTakenChoice AskLeaseTaken(QWidget* parent, const data::LeaseTaken& taken);

// Tells who is editing the quote and offers to open it to view. True to
// view.
bool AskToView(QWidget* parent, const data::LeaseResult& refused);

// What the estimator reads when the lease is lost while the editor is open.
QString LeaseLostText(const data::LeaseStatus& status);
// Tells it in `notice`, made when there is none: beside the open editor,
// else over `window`; never modal, so the editor goes on.
void ShowLeaseLost(QPointer<QMessageBox>& notice, QWidget* window, const data::LeaseStatus& status);

} // namespace belvane::quote
