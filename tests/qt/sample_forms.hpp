/*
 * Two test forms driven through the Qt views. frmLines fills a four-column grid with 30 lines on
 * load and edits the Description and Hours cells through the hidden text box T1, which it lays
 * over the current cell. Each change in T1 is copied straight into that cell. Enter, or Right at
 * the end of the text, closes the editor one column on. frmBusy shows a framed message modelessly
 * under the hourglass pointer, and unloading it sets the default pointer back.
 */
#pragma once
// Forms written the way the component's editors are, for driving the Qt
// views with real input: a lines editor (a grid with an in-cell editor,
// flag cells drawn as boxes, a note box, a check box and a Close button)
// and a small status box.

#include "editor/cell_editor.hpp"
#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/keys.hpp"
#include "forms/runtime.hpp"

#include <string>
#include <vector>

namespace belvane::qt::testing {

namespace forms = belvane::forms;
namespace grid = belvane::grid;
namespace keys = belvane::forms::keys;

// Flag cell texts: odd rows get kTicked and even rows kEmpty, both drawn in the Wingdings 2 font
// that Form_Load sets on every flag cell.
inline constexpr const char* kTicked = "R";
inline constexpr const char* kEmpty = "\xC2\xA3";

class frmLines : public forms::Form {
public:
  static constexpr int kColItem = 0;
  static constexpr int kColDescription = 1;
  static constexpr int kColHours = 2;
  static constexpr int kColFlag = 3;

  forms::FlexGrid fgLines{*this, "fgLines"};
  forms::TextBox T1{*this, "T1"};
  forms::TextBox txtNote{*this, "txtNote"};
  forms::Label lblNote{*this, "lblNote"};
  forms::CheckBox chkAuto{*this, "chkAuto"};
  forms::CommandButton cmdClose{*this, "cmdClose"};
  forms::Label lblLoading{*this, "lblLoading"}; // beneath the grid

  int scrolls = 0; // the grid's Scroll events

  // Because T1.OnChange writes each edit into the current cell, the grid always holds the editor's
  // text; the Tag saved on entering a cell is what Escape brings back.
  frmLines() : Form("frmLines") {
    fgLines.OnEnterCell = [this] { fgLines_EnterCell(); };
    fgLines.OnLeaveCell = [this] { PaintCurrent(grid::kWhite); };
    fgLines.OnScroll = [this] { ++scrolls; };
    fgLines.OnKeyPress = [this](int& keyAscii) { fgLines_KeyPress(keyAscii); };
    fgLines.OnDblClick = [this] { OpenCellEditor(true); };
    fgLines.OnGotFocus = [this] { PaintCurrent(grid::kYellow); };
    fgLines.OnLostFocus = [this] { PaintCurrent(grid::kWhite); };
    T1.OnChange = [this] { fgLines.Text(T1.Text()); };
    T1.OnKeyDown = [this](int& keyCode, int shift) { T1_KeyDown(keyCode, shift); };
    T1.OnKeyPress = [this](int& keyAscii) { T1_KeyPress(keyAscii); };
    cmdClose.OnClick = [this] { Unload(); };
  }

  // Header row 0, the item column and the flag column are never edited. A double click opens with
  // the text selected; a typed character opens with selectAll false, which goes with the caret
  // after that character.
  void OpenCellEditor(bool selectAll) {
    if (fgLines.Row() < 1 || fgLines.Col() == kColFlag || fgLines.Col() == kColItem) return;
    editor::PlaceOverCurrentCell(T1, fgLines);
    T1.Text(fgLines.Text());
    T1.Visible(true);
    T1.ZOrder(0);
    editor::PlaceCaret(T1, selectAll);
    T1.SetFocus();
  }

protected:
  void Design() override {
    Caption("Lines");
    ScaleWidth(7200);
    ScaleHeight(4200);
    fgLines.Move(120, 120, 6000, 9 * 240);
    fgLines.Cols(4);
    const char* titles[] = {"Item No", "Description", "Hours", "Flag"};
    const int widths[] = {800, 2800, 1000, 600};
    const int aligns[] = {grid::kAlignCenterCenter, grid::kAlignLeftCenter, grid::kAlignRightCenter,
                          grid::kAlignCenterCenter};
    for (int c = 0; c < 4; ++c) {
      fgLines.ColWidth(c, widths[c]);
      fgLines.ColAlignment(c, aligns[c]);
      fgLines.TextMatrix(0, c, titles[c]);
      // Row and Col pick the header cell so that CellFontBold applies to it alone.
      fgLines.Row(0);
      fgLines.Col(c);
      fgLines.CellFontBold(true);
    }
    T1.Visible(false);
    lblNote.Caption("&Note:");
    lblNote.Move(120, 2520, 600, 255);
    txtNote.Move(720, 2460, 3000, 315);
    chkAuto.Caption("Auto Return to Col. 1");
    chkAuto.Move(120, 2950, 2400, 255);
    cmdClose.Caption("Close");
    cmdClose.Move(5900, 3600, 1095, 375);
    lblLoading.Caption("L O A D I N G . . .");
    lblLoading.Move(2000, 1000, 2400, 255);
  }

  void Form_Load() override {
    // Rows(1) keeps only the header; each AddItem appends a tab-separated line. For example, i = 4
    // gives item "104", "Panel 4", hours "0.50" and kEmpty.
    fgLines.Rows(1);
    for (int i = 1; i <= 30; ++i) {
      const std::string flag = i % 2 ? kTicked : kEmpty;
      fgLines.AddItem(std::to_string(100 + i) + "\tPanel " + std::to_string(i) + "\t" +
                      std::to_string(i % 4) + ".50\t" + flag);
      fgLines.Row(i);
      fgLines.Col(kColFlag);
      fgLines.CellFontName("Wingdings 2");
      fgLines.CellFontSize(12);
    }
    // Row 2's description is italic on grey, and PaintCurrent never repaints row 2, so the grey
    // stays.
    fgLines.Row(2);
    fgLines.Col(kColDescription);
    fgLines.CellFontItalic(true);
    fgLines.CellBackColor(grid::kGrey);
    fgLines.SetCurrentCell(1, kColDescription);
  }

private:
  void PaintCurrent(grid::Color color) {
    if (fgLines.Row() >= 1 && fgLines.Row() != 2) fgLines.CellBackColor(color);
  }

  void fgLines_EnterCell() {
    // Cell moves made while the form is hidden, as in Form_Load, change nothing here.
    if (!Visible()) return;
    T1.Visible(false);
    fgLines.Tag(fgLines.Text());
    if (fgLines.HasFocus()) PaintCurrent(grid::kYellow);
    if (fgLines.CanTakeFocus()) fgLines.SetFocus();
  }

  void fgLines_KeyPress(int& keyAscii) {
    // Control characters and the other columns pass through; otherwise the typed character
    // replaces the cell's text before the editor opens.
    if (keyAscii < 32 || (fgLines.Col() != kColDescription && fgLines.Col() != kColHours)) return;
    fgLines.Text(std::string(1, static_cast<char>(keyAscii)));
    OpenCellEditor(false);
  }

  void CloseEditor(int step) {
    T1.Visible(false);
    fgLines.SetFocus();
    const int col = fgLines.Col() + step;
    // A column past the last is not taken; with 4 columns, a step from column 3 leaves Col
    // unchanged.
    if (col >= 0 && col < fgLines.Cols()) fgLines.Col(col);
  }

  void T1_KeyDown(int& keyCode, int shift) {
    // Escape puts back the text saved on entering the cell, which OnChange writes back into the
    // grid.
    if (keyCode == keys::kEscape) {
      T1.Text(fgLines.Tag());
      T1.SelStart(T1.Length());
    } else if (keyCode == keys::kRight && shift == 0 && T1.SelStart() == T1.Length()) {
      // Zeroing keyCode keeps the box from handling the Right key once the editor has closed.
      keyCode = 0;
      CloseEditor(+1);
    }
  }

  void T1_KeyPress(int& keyAscii) {
    if (keyAscii == keys::kEnter) {
      keyAscii = 0;
      CloseEditor(+1);
    } else if (fgLines.Col() == kColHours && keyAscii != keys::kBack &&
               !(keyAscii >= '0' && keyAscii <= '9') && keyAscii != '.') {
      // The point is not limited to one, so "1.2.3" gets through.
      keyAscii = 0; // hours take digits and the point only
    }
  }
};

// A status box: a frame with a label, shown modeless while something loads.
class frmBusy : public forms::Form {
public:
  forms::Frame frStatus{*this, "frStatus"};
  forms::Label lblMsg{*this, "lblMsg"};

  frmBusy() : Form("frmBusy") {}

  void ShowStatusBox(const std::string& message) {
    // The hourglass is set on every call, but the caption is set only while the box is hidden, so
    // a second message is dropped; DoEvents lets the window paint before returning.
    forms::Screen.MousePointer(forms::kPointerHourglass);
    Load();
    if (!Visible()) {
      lblMsg.Caption(message);
      Show();
      ZOrder(0);
      forms::DoEvents();
    }
  }

protected:
  void Design() override {
    Caption("Please wait");
    ScaleWidth(3975);
    ScaleHeight(945);
    FontSize(9.75);
    lblMsg.Container(&frStatus);
    frStatus.Move(120, 0, 3735, 855);
    lblMsg.Move(120, 360, 3495, 255);
  }
  void Form_Unload(int&) override { forms::Screen.MousePointer(forms::kPointerDefault); }
};

} // namespace belvane::qt::testing
