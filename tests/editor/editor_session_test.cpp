// What both editors take from the shared session code, driven through the
// labour editor: taking deletions back and doing them again, a second call while open, the window
// keys, and a larger window giving its room to the grids.

#include "../error_number.hpp"
#include "../labour/labour_fixture.hpp"

#include <algorithm>

namespace belvane::test {
namespace {

class EditorSessionTest : public LabourFixture {
protected:
  void ThreeLines() {
    AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
    AddRecord(2, "120", "L/H FRONT GUARD", "PAINT", 2.0, 0, std::nullopt, "1");
    AddRecord(3, "140", "Roof panel", "R&R", 3.0);
    Stored();
  }
  void Delete(frmLabour& f, int row) {
    user.ClickCell(f.FGSelectedLabour, row, col::kItemNo);
    user.Click(f.cmdDelete);
  }
  void Undo() { user.PressKey('Z', forms::kCtrlMask); }
  void Redo() { user.PressKey('Y', forms::kCtrlMask); }
};

TEST_F(EditorSessionTest, ASecondCallWhileTheEditorIsOpenLeavesTheSessionAlone) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  Stored();
  data::RecordsetPtr other = data::QuoteStore::NewItemRecordset();
  std::string otherSched = "CP";
  Open(eEdit, [&](frmLabour& f) {
    user.ClickCell(f.FGSelectedLabour, 1, col::kRRHours);
    user.Type("2");
    EXPECT_EQ(ErrorNumber([&] {
                forms.ShowLabourForm(other, otherSched, "Q2", "0", make, modelId, bodyId, schedId,
                                     mtaId, thirdId, 1, 2, 3, false, false, eEdit);
              }),
              400);
    // The open session is as it was: loaded, its edit in hand.
    EXPECT_TRUE(f.Loaded() && host::gbLabourFormLoaded && f.T1.Visible());
    user.PressKey(keys::kEnter);
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(schedType, "NRMA");
  EXPECT_EQ(otherSched, "CP");
  EXPECT_EQ(Records(), (std::vector<std::string>{"100 R&R 2"}));
  EXPECT_TRUE(other->Sort().empty() && other->RecordCount() == 0);
}

TEST_F(EditorSessionTest, ADeletionTakenBackIsAsIfItNeverHappenedAndRedoDeletesAgain) {
  ThreeLines();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    const std::string guard = RowText(g, 2);
    const grid::Color grey = g.CellStyleAt(2, col::kRRHours).backColor;
    Delete(f, 2);
    Delete(f, 1);
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(f.DeletedItems()->RecordCount(), 2);

    Undo(); // the bonnet, back in row 1
    Undo(); // the guard, back in row 2 with its formats
    ASSERT_EQ(g.Rows(), 4);
    EXPECT_EQ(g.TextMatrix(1, col::kItemNo), "100");
    EXPECT_EQ(RowText(g, 2), guard);
    EXPECT_EQ(g.CellStyleAt(2, col::kRRHours).backColor, grey);
    EXPECT_EQ(g.CellStyleAt(2, col::kRRReport).fontName, labour::kFlagFont);
    EXPECT_EQ(f.DeletedItems()->RecordCount(), 0);
    Undo(); // nothing more to take back
    EXPECT_EQ(g.Rows(), 4);

    Delete(f, 3);
    Undo();
    Redo();
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_EQ(f.DeletedItems()->RecordCount(), 1);
    Undo();
    Delete(f, 2);
    Redo(); // the new deletion ended what could be done again
    EXPECT_EQ(Rows(g, {col::kItemNo}), (std::vector<std::string>{"100", "140"}));
    Undo();
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(Records(), (std::vector<std::string>{"100 R&R 1.5", "120 PAINT 2", "140 R&R 3"}));
  for (size_t i = 0; i < quote->StoredCount(); ++i)
    EXPECT_NE(quote->StoredStatus(i), data::RecordStatus::Deleted);
  EXPECT_TRUE(runtime.Messages().empty());
}

TEST_F(EditorSessionTest, TheOnlyLineComesBackAsALineOfItsOwnBesideOneAddedSince) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  AddRecord(2, "100", "BONNET R&I", "PAINT", 0.8);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    // After each step: the lines, how many stored records the write-back
    // will delete, and exactly one cell that looks current.
    auto check = [&](std::vector<std::string> rows, long removed) {
      EXPECT_EQ(Rows(g, {col::kItemNo}), rows);
      EXPECT_EQ(f.DeletedItems()->RecordCount(), removed);
      int current = 0;
      for (int r = 1; r < g.Rows(); ++r)
        for (int c = 0; c < g.Cols(); ++c)
          current += g.CellStyleAt(r, c).backColor == grid::kYellow;
      EXPECT_EQ(current, 1);
    };
    Delete(f, 1); // each of the line's records recorded once
    check({""}, 2);
    user.ClickCell(g, 1, col::kRRHours); // the empty placeholder: nothing to take back
    user.Click(f.cmdDelete);
    check({""}, 2);
    user.DoubleClickCell(f.FGLabourItems(0), 5, col::kDescription); // 140 Roof panel
    user.PressKey(keys::kEnter);
    check({"140"}, 2);
    Undo();
    check({"100", "140"}, 0);
    Redo();
    check({"140"}, 2);
    Undo();
    Delete(f, 2);
    Delete(f, 1); // the only line again: the placeholder
    check({""}, 2);
    Undo();
    Undo();
    check({"100", "140"}, 0);
    user.Click(f.cmdClose);
  });
  std::vector<std::string> records = Records();
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::string>{"100 PAINT 0.8", "100 R&R 1.5", "140 R&R 3"}));
}

TEST_F(EditorSessionTest, TheWindowKeysAreTheGridsOnlyWhileEditing) {
  for (int i = 1; i <= 11; ++i)
    AddRecord(i, std::to_string(100 + i), "LINE " + std::to_string(i), "R&R", 1.0);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    const int narrow = g.ColWidth(col::kDescription);
    Delete(f, 5); // down to ten lines: the description widens, and back on Ctrl+Z
    // In a text box Ctrl+Z is the box's own.
    user.Click(f.txtSearch);
    Undo();
    EXPECT_EQ(g.Rows(), 11);
    user.ClickCell(g, 1, col::kItemNo);
    Undo();
    EXPECT_EQ(g.Rows(), 12);
    EXPECT_EQ(g.ColWidth(col::kDescription), narrow);
    // Help and F1 show the keys, from any control.
    Alt('H');
    user.Click(f.txtSearch);
    user.PressKey(keys::kF1);
    ASSERT_EQ(runtime.Messages().size(), 2u);
    EXPECT_EQ(runtime.Messages()[0].title, "Labour editor keys");
    EXPECT_EQ(runtime.Messages()[1].prompt, runtime.Messages()[0].prompt);
    user.Click(f.cmdClose);
  });
}

TEST_F(EditorSessionTest, ALargerWindowGivesItsRoomToTheGridsAndNeverShrinksTheDesign) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& sel = f.FGSelectedLabour;
    auto& items = f.FGLabourItems(0);
    // Each measure: its design value, and what 3000 wider and 1032 taller
    // adds to it (the height shared as the design shares it between the two
    // lists).
    const std::vector<std::tuple<const char*, std::function<int()>, int>> measures = {
        {"lines' width", [&] { return sel.Width(); }, 3000},
        {"lines' top", [&] { return sel.Top(); }, 585},
        {"lines' height", [&] { return sel.Height(); }, 447},
        {"description", [&] { return sel.ColWidth(col::kDescription); }, 3000},
        {"R&R hours", [&] { return sel.ColWidth(col::kRRHours); }, 0},
        {"items' description", [&] { return items.ColWidth(col::kDescription); }, 3000},
        {"items' height", [&] { return items.Height(); }, 585},
        {"Close left", [&] { return f.cmdClose.Left(); }, 3000},
        {"Close top", [&] { return f.cmdClose.Top(); }, 1032},
        {"editor left", [&] { return f.T1.Left(); }, 3000}, // the editor follows its cell
    };
    const int width = f.ScaleWidth(), height = f.ScaleHeight();
    user.DoubleClickCell(sel, 1, col::kRRHours);
    std::vector<int> design;
    for (const auto& [name, measure, grown] : measures)
      design.push_back(measure());
    ASSERT_TRUE(user.Resize(f, width + 3000, height + 1032));
    for (size_t i = 0; i < measures.size(); ++i)
      EXPECT_EQ(std::get<1>(measures[i])(), design[i] + std::get<2>(measures[i]))
          << std::get<0>(measures[i]);
    user.PressKey(keys::kEnter);
    // A schedule first shown in the large window fills it too.
    user.Click(f.optSchedule(2));
    EXPECT_EQ(f.FGLabourItems(2).Width(), sel.Width());
    // Below the design size, every control is where the design put it.
    ASSERT_TRUE(user.Resize(f, width - 2000, height - 2000));
    for (size_t i = 0; i + 1 < measures.size(); ++i)
      EXPECT_EQ(std::get<1>(measures[i])(), design[i]) << std::get<0>(measures[i]);
    EXPECT_EQ(f.FGLabourItems(2).ColWidth(col::kDescription), design[5]);
    user.Click(f.cmdClose);
  });
}

} // namespace
} // namespace belvane::test
