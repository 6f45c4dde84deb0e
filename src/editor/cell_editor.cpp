/*
 * Lays a text box over a grid's current cell, places its caret, and handles its keys: Tab and
 * Escape go to the caller's callbacks, and the arrow keys move the current cell once the caret
 * reaches an edge of the text.
 */
#include "editor/cell_editor.hpp"

#include "forms/keys.hpp"
#include "forms/utf8.hpp"

namespace belvane::editor {

void PlaceOverCurrentCell(forms::TextBox& editor, grid::FlexGrid& g) {
  // Reading the cell's geometry scrolls it into view first.
  const int left = g.Left() + g.CellLeft();
  const int top = g.Top() + g.CellTop();
  const int width = g.CellWidth();
  const int height = g.CellHeight();
  editor.Move(left, top, width, height);
}

void PlaceCaret(forms::TextBox& editor, bool selectAll) {
  if (selectAll) {
    editor.SelStart(0);
    editor.SelLength(editor.Length());
  } else {
    editor.SelStart(editor.Length());
  }
}

void MoveAtTextEdges(const forms::TextBox& editor, grid::FlexGrid& g, int keyCode) {
  namespace keys = forms::keys;
  const int r = g.Row();
  const int c = g.Col();
  switch (keyCode) {
  case keys::kLeft:
    // Left leaves the cell only when the caret sits at the text's start; column 0 and row 0 are
    // never entered.
    if (editor.SelStart() != 0) break;
    if (c >= 2)
      g.Col(c - 1);
    else if (r >= 2)
      g.SetCurrentCell(r - 1, forms::LastShownCol(g));
    break;
  case keys::kUp:
    if (r >= 2) g.Row(r - 1);
    break;
  case keys::kRight:
    if (editor.SelStart() != editor.Length()) break;
    if (c < forms::LastShownCol(g))
      g.Col(c + 1);
    else if (r < g.Rows() - 1)
      g.SetCurrentCell(r + 1, 1);
    break;
  case keys::kDown:
    if (r < g.Rows() - 1) g.Row(r + 1);
    break;
  default:
    break;
  }
}

std::string DropLastCharacter(const std::string& s) {
  const int count = forms::utf8::CharCount(s);
  // An empty text comes back as it is; otherwise the text is cut at the byte where its last
  // character starts.
  return count == 0 ? s : s.substr(0, forms::utf8::ByteOffset(s, count - 1));
}

void CellEditorKeyDown(forms::TextBox& editor, grid::FlexGrid& grid, int& keyCode,
                       std::string_view textOnEntry, const std::function<void()>& enter,
                       const std::function<void()>& escape) {
  if (keyCode == forms::keys::kTab) {
    // Zeroing the key code swallows the key, so nothing after this handler acts on it.
    keyCode = 0;
    enter();
  } else if (keyCode == forms::keys::kEscape) {
    keyCode = 0;
    // The entry text is restored before `escape` runs, so closing sees the text as it was.
    editor.Text(textOnEntry);
    escape();
  } else {
    MoveAtTextEdges(editor, grid, keyCode);
  }
}

} // namespace belvane::editor
