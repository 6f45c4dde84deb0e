// Taking back deletions of parts: Ctrl+Z puts the part back where it stood
// with its texts and id, so the write-back keeps its record; Ctrl+Y deletes
// it again.

#include "parts_fixture.hpp"

namespace belvane::test {
namespace {

using parts::frmParts;
namespace sel = parts::col::sel;

using PartsUndoTest = PartsFixture;

// Deleting row 2 and pressing Ctrl+Z must restore the same texts and id, so after close the stored
// records equal this snapshot and none is marked deleted.
TEST_F(PartsUndoTest, ADeletedPartComesBackAndIsKept) {
  AddPart({1, "P100", "FRONT BUMPER BAR"});
  AddPart({2, "P140", "HEADLAMP", "O", "U"});
  Stored();
  const std::vector<std::string> before = Records();
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    const std::string headlamp = RowText(g, 2);
    user.ClickCell(g, 2, sel::kItemNo);
    user.Click(f.cmdDelete);
    // Row 0 is the header, so 2 rows means one part is left.
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(f.DeletedItems()->RecordCount(), 1);
    user.PressKey('Z', forms::kCtrlMask);
    ASSERT_EQ(g.Rows(), 3);
    EXPECT_EQ(RowText(g, 2), headlamp);
    // Undo also restores the cell style, with the flag font back on the report cell.
    EXPECT_EQ(g.CellStyleAt(2, sel::kReport).fontName, parts::kFlagFont);
    EXPECT_EQ(f.DeletedItems()->RecordCount(), 0);
    // Ctrl+Y moves the row back into DeletedItems, and the last Ctrl+Z undoes that again.
    user.PressKey('Y', forms::kCtrlMask); // deleted again
    EXPECT_EQ(g.Rows(), 2);
    user.PressKey('Z', forms::kCtrlMask);
    EXPECT_EQ(g.Rows(), 3);
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(Records(), before);
  // This includes the headlamp's record, which kept its id through the delete, restore, delete and
  // restore.
  for (size_t i = 0; i < quote->StoredCount(); ++i)
    EXPECT_NE(quote->StoredStatus(i), data::RecordStatus::Deleted);
}

// Deleting the only part leaves one blank row, which a part added from the catalogue then fills;
// Ctrl+Z puts P1 back as its own row, ahead of P100.
TEST_F(PartsUndoTest, TheOnlyPartComesBackAsAPartOfItsOwnBesideOneAddedSince) {
  AddPart({1, "P1", "ONLY"});
  Stored();
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    // Item numbers are read from row 1 down, skipping the header; exactly one yellow cell must
    // mark the current cell after each step.
    auto check = [&](std::vector<std::string> rows, long removed) {
      std::vector<std::string> shown;
      for (int r = 1; r < g.Rows(); ++r)
        shown.push_back(g.TextMatrix(r, sel::kItemNo));
      EXPECT_EQ(shown, rows);
      EXPECT_EQ(f.DeletedItems()->RecordCount(), removed);
      // Exactly one cell looks current.
      int current = 0;
      for (int r = 1; r < g.Rows(); ++r)
        for (int c = 0; c < g.Cols(); ++c)
          current += g.CellStyleAt(r, c).backColor == grid::kYellow;
      EXPECT_EQ(current, 1);
    };
    user.Click(f.cmdDelete);
    // The grid keeps one empty row rather than none.
    check({""}, 1);
    user.DoubleClickCell(f.FGParts, 1, parts::col::cat::kItemNo); // P100
    user.ClickCell(g, 1, sel::kItemNo);
    check({"P100"}, 1);
    user.PressKey('Z', forms::kCtrlMask);
    check({"P1", "P100"}, 0);
    user.PressKey('Y', forms::kCtrlMask);
    check({"P100"}, 1);
    user.PressKey('Z', forms::kCtrlMask);
    check({"P1", "P100"}, 0);
    user.Click(f.cmdClose);
  });
  // Both P1 and P100 are written back.
  EXPECT_EQ(Records().size(), 2u);
}

} // namespace
} // namespace belvane::test

namespace belvane::test {
namespace {

TEST_F(PartsUndoTest, RunningTotalsFollowPricesAndLeaveReportOnlyPartsOut) {
  AddPart({1, "P100", "FRONT BUMPER BAR"}); // 1 at 100.00, 130.000 with markup
  Stored();
  Open(eEdit, [&](frmParts& f) {
    EXPECT_DOUBLE_EQ(f.Totals().cost, 100);
    EXPECT_DOUBLE_EQ(f.Totals().sell, 130);
    EXPECT_EQ(f.RunningTotals(), "Parts at cost 100.00    With markup 130.00    Margin 30.00");
    user.ClickCell(f.FGSelectedParts, 1, sel::kQty);
    user.Type("3");
    // The margin is (130 − 100) × 3 = 90, counted while the 3 is still being typed.
    EXPECT_DOUBLE_EQ(f.Totals().Margin(), 90); // as typed
    user.PressKey(forms::keys::kEnter);
    user.ClickCell(f.FGSelectedParts, 1, sel::kReport);
    user.PressKey(forms::keys::kSpace); // report only: not charged
    // A report-only part is not charged, so the selling total drops to 0.
    EXPECT_DOUBLE_EQ(f.Totals().sell, 0);
    runtime.QueueAnswer(forms::msgbox::kNo);
  });
}

} // namespace
} // namespace belvane::test
