// Belvane Quote's edit loop: an editor over a quote's items, the lease
// around it and the save after it (quote_window.hpp).
#include "entry/cforms.hpp"
#include "forms/runtime.hpp"
#include "qt/qt_runtime.hpp"
#include "quote_dialogs.hpp"
#include "quote_widgets.hpp"
#include "quote_window.hpp"
#include "quotes/edit_session.hpp"
#include "quotes/quote_store.hpp"
#include "text/error.hpp"

#include <QMessageBox>
#include <QStatusBar>

namespace belvane::quote {

namespace {

// Every editor window's caption names the quote and its vehicle while the
// editor is open.
class CaptionContext {
public:
  // A window that only shows the quote says so: "Labour - viewing Q1004 ...
  // (read-only)".
  CaptionContext(const data::QuoteHeader& header, EQuoteEditMode mode)
      : runtime_(dynamic_cast<qt::QtRuntime*>(&forms::CurrentRuntime())) {
    const std::string quote = header.qtnno + "  " + header.vehicle;
    if (runtime_)
      runtime_->SetCaptionContext(mode == eEdit ? quote : "viewing " + quote + " (read-only)");
  }
  ~CaptionContext() {
    if (runtime_) runtime_->SetCaptionContext({});
  }
  CaptionContext(const CaptionContext&) = delete;
  CaptionContext& operator=(const CaptionContext&) = delete;

private:
  qt::QtRuntime* runtime_;
};

} // namespace

std::string QuoteWindow::OpenLabour(EQuoteEditMode mode) {
  return OpenEditor(
      mode, data::ItemKind::Labour,
      [this](data::RecordsetPtr& items, data::QuoteHeader& header, EQuoteEditMode opened) {
        std::string schedType = header.schedType;
        Forms().ShowLabourForm(items, schedType, header.qtnno, header.subquote, header.make,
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
        Forms().ShowPartsForm(items, header.qtnno, header.subquote, header.make, header.modelId,
                              header.bodyId, header.newMarkup, header.usedMarkup,
                              header.recoreMarkup, header.afterMarketMarkup, header.oldNewMarkup,
                              header.oldUsedMarkup, header.oldRecoreMarkup,
                              header.oldAfterMarketMarkup, opened);
        return std::string();
      });
}

std::string QuoteWindow::OpenEditor(EQuoteEditMode mode, data::ItemKind kind,
                                    const EditorCall& open) {
  auto header = store_->GetQuote(CurrentQuote());
  if (!header) return {};
  const KeysBack keys(this);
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
    const CaptionContext caption(*header, mode);
    data::RecordsetPtr items = session.Load(kind);
    std::string more;
    data::SaveChoices choices;
    // Each turn opens the editor again unless the estimator chose to store
    // the same lines again at once.
    for (bool edit = true;;) {
      if (edit) {
        // The status bar says what is happening now, not how the last
        // attempt ended.
        std::string now = qtnno;
        now.append(kind == data::ItemKind::Labour ? ": labour" : ": parts")
            .append(mode == eEdit ? " open to edit; Close stores the lines."
                                  : " open to view; nothing will be stored.")
            .append(note);
        Report(now);
        const struct Shown {
          bool& shown;
          ~Shown() { shown = false; }
        } shown{editorShown_ = true};
        more = open(items, *header, mode);
      }
      // The notice of a lost lease has done its work once the editor closes
      // (the question that follows says it again, and no new one comes);
      // left open, it would lie over that question and hide its text.
      if (leaseNotice_) leaseNotice_->close();
      edit = true;
      if (mode != eEdit) {
        message = qtnno;
        message.append(": viewed, nothing to store.").append(note);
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
      message = qtnno;
      if (saved->inserted + saved->updated + saved->deleted == 0) {
        message.append(Forms().EditsDiscarded()
                           ? ": the changes were dropped (No to saving them); nothing stored."
                           : ": no line changed; nothing to store.");
      } else {
        message.append(": stored ").append(std::to_string(saved->inserted)).append(" new, ");
        message.append(std::to_string(saved->updated)).append(" changed and ");
        message.append(std::to_string(saved->deleted)).append(" deleted records.");
      }
      message.append(more).append(note);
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
    // Who saved the lines that differ, and when: the quote's newest save.
    std::vector<data::SavedVersion> newest;
    try {
      newest = store_->History(session.Qtnno(), {.before = 0, .count = 1});
    } catch (const Error&) {
      // the box says "the other save" without a name
    }
    const ConflictChoice choice = AskConflict(
        this, session.Qtnno(),
        MarkRepriced(conflict.Conflicts(), items,
                     kind == data::ItemKind::Parts ? Forms().PartsRepriced()
                                                   : std::vector<editor::PartRepricing>{}),
        newest.empty() ? nullptr : &newest[0]);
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
  if (status.state != data::LeaseState::Lost || !editorShown_) return;
  ShowLeaseLost(leaseNotice_, this, status);
}

} // namespace belvane::quote
