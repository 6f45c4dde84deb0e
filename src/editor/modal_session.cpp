#include "editor/modal_session.hpp"

#include "data/recordset.hpp"
#include "forms/form.hpp"
#include "forms/runtime.hpp"
#include "grid/flex_grid.hpp"
#include "host/component_state.hpp"
#include "host/frm_status.hpp"
#include "text/error.hpp"

namespace belvane::editor {

void RefuseWhileLoaded(const forms::Form& form, bool loadedFlag, const std::string& editorName,
                       const char* source) {
  if (form.Loaded() || loadedFlag)
    throw Error(forms::kFormAlreadyDisplayed,
                "The " + editorName + " is already open; close it before opening it again", source);
}

StatusBoxScope::StatusBoxScope(const std::string& message) {
  host::StatusBox().ShowStatusBox(message);
}

StatusBoxScope::~StatusBoxScope() { Close(); }

void StatusBoxScope::Close() {
  host::frmStatus& box = host::StatusBox();
  if (box.Loaded()) box.Unload();
}

void RunModalSession(forms::Form& form) {
  try {
    form.Show(forms::ShowStyle::Modal);
  } catch (...) {
    if (form.Loaded()) {
      try {
        form.Unload();
      } catch (...) {
      }
    }
    throw;
  }
  // A window the desktop hid without unloading it (the estimator cancelled
  // the close box, then the session was ended) is unloaded here.
  if (form.Loaded()) form.Unload();
}

void GridRowTexts(const grid::FlexGrid& g, std::vector<std::string>& rows) {
  const size_t count = g.Rows() > 1 ? static_cast<size_t>(g.Rows() - 1) : 0;
  rows.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const int r = static_cast<int>(i) + 1;
    // Made in the room the row's text already has, sized first: a save
    // made again and again allocates nothing new.
    size_t length = g.Cols() > 0 ? static_cast<size_t>(g.Cols() - 1) : 0;
    for (int c = 0; c < g.Cols(); ++c)
      length += g.TextView(r, c).size();
    std::string& row = rows[i];
    row.clear();
    row.reserve(length);
    for (int c = 0; c < g.Cols(); ++c) {
      if (c) row += '\t';
      row += g.TextView(r, c);
    }
  }
}

bool LinesChanged(const grid::FlexGrid& g, const std::vector<std::string>& loaded,
                  const data::Recordset* removed) {
  if (removed && removed->State() == data::adStateOpen && removed->RecordCount() > 0) return true;
  const size_t count = g.Rows() > 1 ? static_cast<size_t>(g.Rows() - 1) : 0;
  if (count != loaded.size()) return true;
  // Each row's cells against its text as loaded, piece by piece, without
  // making the row's text again.
  for (size_t i = 0; i < count; ++i) {
    const std::string_view was = loaded[i];
    size_t at = 0;
    for (int c = 0; c < g.Cols(); ++c) {
      const std::string_view cell = g.TextView(static_cast<int>(i) + 1, c);
      if (c && (at >= was.size() || was[at++] != '\t')) return true;
      if (was.substr(at, cell.size()) != cell) return true;
      at += cell.size();
    }
    if (at != was.size()) return true;
  }
  return false;
}

namespace {
bool& Discarded() {
  thread_local bool discarded = false;
  return discarded;
}
} // namespace

bool EditsDiscarded() { return Discarded(); }
void ForgetDiscarding() { Discarded() = false; }

void AskBeforeDiscarding(const std::string& question, const std::string& title,
                         const std::function<void()>& write, int& cancel) {
  // Yes is the default button: Enter keeps what was typed.
  const int answer =
      forms::MsgBox(question, forms::msgbox::kYesNoCancel | forms::msgbox::kQuestion, title);
  Discarded() = answer == forms::msgbox::kNo;
  if (answer == forms::msgbox::kCancel) {
    cancel = 1;
  } else if (answer == forms::msgbox::kYes) {
    try {
      write();
    } catch (...) {
      cancel = 1;
      throw;
    }
  }
}

} // namespace belvane::editor
