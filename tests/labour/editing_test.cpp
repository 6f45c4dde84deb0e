// Editing the selected labour lines in place: the in-cell editor and its
// keys, the Enter move, the rate rule, flags and tool tips, highlighting
// and deleting lines, driven by the simulated user.

#include "labour_fixture.hpp"

namespace belvane::test {
namespace {

class EditingTest : public LabourFixture {
protected:
  // Four stored lines:
  //   row 1  100 BONNET R&I    R&R 1.50, Repair 2.00, Paint 0.80 (report only), rate <Default>
  //   row 2  120 L/H FRONT GUARD  Paint 2.00 only, mask 1 (R&R and Repair grey), <NA>
  //   row 3  130 REAR DOOR     Paint 1.00 only, mask 7: R&R may be added, <NA>
  //   row 4  140 Roof panel £  R&R 3.00 at rate 60, mask 6 (Paint grey)
  void SetUp() override {
    LabourFixture::SetUp();
    AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
    AddRecord(2, "100", "BONNET R&I", "RA", 2.0);
    AddRecord(3, "100", "BONNET R&I", "PAINT", 0.8, 1);
    AddRecord(4, "120", "L/H FRONT GUARD", "PAINT", 2.0, 0, std::nullopt, "1");
    AddRecord(5, "130", "REAR DOOR", "PAINT", 1.0);
    AddRecord(6, "140", "Roof panel £", "R&R", 3.0, 0, 60.0, "6");
    Stored();
  }
  static bool Italic(grid::FlexGrid& g, int r, int c) { return g.CellStyleAt(r, c).fontItalic; }
  static grid::Color Back(grid::FlexGrid& g, int r, int c) { return g.CellStyleAt(r, c).backColor; }
};

TEST_F(EditingTest, TypingAndF2OpenTheEditorOverTheCellWhichFiltersKeys) {
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    // Typing 5 on the empty R&R hours of a paint-only line.
    ASSERT_TRUE(user.ClickCell(g, 3, col::kRRHours));
    EXPECT_EQ(Back(g, 3, col::kRRHours), grid::kYellow);
    user.Type("5");
    EXPECT_EQ(f.T1.Text() + "@" + std::to_string(f.T1.SelStart()), "5@1");
    EXPECT_EQ(f.T1.Alignment(), forms::kRightJustify);
    user.PressKey(keys::kEnter);
    EXPECT_EQ(RowText(g, 3, col::kRate), "130|REAR DOOR|5.00|£||£|1.00|£|£|<Default>");
    EXPECT_TRUE(Italic(g, 3, col::kRate));
    EXPECT_TRUE(g.Col() == col::kRRReport && Back(g, 3, col::kRRHours) == grid::kWhite);

    // F2: hours selected, description with the caret at the end, nothing on
    // a flag.
    user.ClickCell(g, 1, col::kRAHours);
    user.PressKey(keys::kF2);
    EXPECT_EQ(f.T1.SelLength(), 4);
    user.ClickCell(g, 1, col::kDescription);
    user.PressKey(keys::kF2);
    EXPECT_EQ(f.T1.SelStart(), 10);
    user.ClickCell(g, 1, col::kRRReport);
    user.PressKey(keys::kF2);
    EXPECT_FALSE(f.T1.Visible());

    // Typing on a description starts it afresh; Backspace drops a whole
    // last character.
    user.ClickCell(g, 2, col::kDescription);
    user.Type("W");
    EXPECT_EQ(g.TextMatrix(2, col::kDescription), "W");
    user.ClickCell(g, 4, col::kDescription);
    user.PressKey(keys::kBack);
    EXPECT_EQ(g.TextMatrix(4, col::kDescription), "Roof panel ");

    // Grey cells are never highlighted or edited.
    user.ClickCell(g, 2, col::kRRHours);
    EXPECT_EQ(Back(g, 2, col::kRRHours), grid::kGrey);
    user.Type("5");
    user.DoubleClickCell(g, 2, col::kRRHours);
    user.PressKey(keys::kF2);
    EXPECT_FALSE(f.T1.Visible());
    EXPECT_EQ(g.TextMatrix(2, col::kRRHours), "");

    // Hours take digits, the locale's decimal sign and group separator, minus
    // and blank only; the description any.
    user.DoubleClickCell(g, 1, col::kRAHours);
    user.Type("1a2b;.5");
    EXPECT_EQ(f.T1.Text(), "12.5");
    // Escape: the text on entry, editor still open; after typing on the
    // grid too.
    user.PressKey(keys::kEscape);
    EXPECT_TRUE(f.T1.Visible());
    EXPECT_EQ(f.T1.Text() + "@" + std::to_string(f.T1.SelStart()), "2.00@4");
    user.ClickCell(g, 4, col::kRRHours);
    user.Type("9");
    user.PressKey(keys::kEscape);
    EXPECT_EQ(f.T1.Text(), "3.00");
    user.ClickCell(g, 1, col::kDescription);
    user.PressKey(keys::kF2);
    user.Type(" #2/x");
    EXPECT_EQ(g.TextMatrix(1, col::kDescription), "BONNET R&I #2/x");

    // Down leaves the editor (at its text's end), formatting the cell left.
    user.ClickCell(g, 3, col::kRRHours);
    user.Type("7");
    user.PressKey(keys::kDown);
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(g.TextMatrix(3, col::kRRHours), "7.00");
  });
}

TEST_F(EditingTest, EnterMovesToTheNextCellThatIsNotGrey) {
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    user.ClickCell(g, 2, col::kDescription);
    user.PressKey(keys::kF2);
    user.PressKey(keys::kEnter); // over the grey R&R and Repair cells
    EXPECT_EQ(g.Col(), col::kPTHours);
    user.PressKey(keys::kEnter); // editor closed: the grid moves too
    EXPECT_EQ(g.Col(), col::kPTReport);
    user.ClickCell(g, 2, col::kMechanical);
    user.PressKey(keys::kEnter);
    EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(3, col::kItemNo));
    user.ClickCell(g, 4, col::kRAReport);
    user.PressKey(keys::kEnter); // over the grey paint cells
    EXPECT_EQ(g.Col(), col::kRate);
    for (int i = 0; i < 3; ++i) // the last row ends on "Allow"
      user.PressKey(keys::kEnter);
    EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(4, col::kAllow));
    EXPECT_TRUE(g.Redraw());
  });
}

TEST_F(EditingTest, TheRateRule) {
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    auto typeRate = [&](const std::string& typed) {
      user.DoubleClickCell(g, 4, col::kRate);
      user.PressKey(keys::kBack);
      user.Type(typed + "\n");
      return g.TextMatrix(4, col::kRate);
    };
    EXPECT_EQ(g.TextMatrix(4, col::kRate), "60.00");
    EXPECT_EQ(typeRate("55"), "<Default>");
    EXPECT_TRUE(Italic(g, 4, col::kRate));
    EXPECT_EQ(typeRate("72.5"), "72.50");
    EXPECT_FALSE(Italic(g, 4, col::kRate));
    EXPECT_EQ(typeRate("55.00") + typeRate("1234") + typeRate("  "), "<Default>1,234.00<Default>");

    // The default rate is edited as its number.
    user.DoubleClickCell(g, 4, col::kRate);
    user.PressKey(keys::kEscape);
    EXPECT_EQ(f.T1.Text(), "55.00");
    user.ClickCell(g, 4, col::kDescription);
    EXPECT_EQ(g.TextMatrix(4, col::kRate), "<Default>");
    user.ClickCell(g, 4, col::kRate);
    user.PressKey(keys::kBack);
    EXPECT_EQ(f.T1.Text(), "55.0");
    user.Type("9\n");
    EXPECT_EQ(g.TextMatrix(4, col::kRate), "55.09");
    // Typing a number on the rate starts it afresh, as on hours.
    user.ClickCell(g, 4, col::kRate);
    user.Type("6");
    EXPECT_EQ(f.T1.Text(), "6");
    user.ClickCell(g, 4, col::kDescription); // left by the mouse: the rule too
    EXPECT_EQ(g.TextMatrix(4, col::kRate), "6.00");

    // "<NA>": nothing opens it.
    user.ClickCell(g, 3, col::kRate);
    for (int key : {keys::kBack, int{'5'}, keys::kF2})
      user.PressKey(key);
    user.DoubleClickCell(g, 3, col::kRate);
    EXPECT_FALSE(f.T1.Visible());
    EXPECT_EQ(g.TextMatrix(3, col::kRate), "<NA>");
  });
}

TEST_F(EditingTest, FlagsToggleOnlyOverNumericHoursAndClearingTheHoursResetsThem) {
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    user.ClickCell(g, 3, col::kRRReport); // R&R hours empty
    EXPECT_EQ(g.ToolTipText(), "RR Report Only: No");
    user.PressKey(keys::kSpace);
    user.DoubleClickCell(g, 3, col::kMechanical);
    EXPECT_EQ(g.TextMatrix(3, col::kRRReport), "£");
    EXPECT_EQ(g.TextMatrix(3, col::kMechanical), "£");

    user.DoubleClickCell(g, 1, col::kRRReport);
    EXPECT_EQ(g.TextMatrix(1, col::kRRReport), "R");
    EXPECT_FALSE(f.T1.Visible());
    const std::vector<std::pair<int, std::string>> tips = {
        {col::kRRReport, "RR Report Only: No"}, {col::kRAReport, "RA Report Only: Yes"},
        {col::kPTReport, "PT Report Only: No"}, // was on
        {col::kBlend, "PT Blend: Yes"},         {col::kMechanical, "Mechanical Item: Yes"},
    };
    for (const auto& [c, tip] : tips) {
      user.ClickCell(g, 1, c);
      user.PressKey(keys::kSpace);
      EXPECT_EQ(g.ToolTipText(), tip) << c;
    }
    // Grey flags never toggle.
    user.ClickCell(g, 2, col::kRRReport);
    user.PressKey(keys::kSpace);
    EXPECT_EQ(g.TextMatrix(2, col::kRRReport), "£");

    // Clearing hours resets their flags.
    for (int c : {col::kRRReport, col::kPTReport}) {
      user.ClickCell(g, 1, c);
      user.PressKey(keys::kSpace);
    }
    ASSERT_EQ(RowText(g, 1, col::kMechanical), "100|BONNET R&I|1.50|R|2.00|R|0.80|R|R|<Default>|R");
    // Paint cleared and Repair blanked with Enter: report only and blend go
    // off.
    user.DoubleClickCell(g, 1, col::kPTHours);
    user.PressKey(keys::kBack);
    user.PressKey(keys::kEnter);
    user.DoubleClickCell(g, 1, col::kRAHours);
    user.Type("  \n");
    // R&R emptied and left by the mouse: no rate, the flag stays.
    user.DoubleClickCell(g, 1, col::kRRHours);
    user.PressKey(keys::kBack);
    user.ClickCell(g, 1, col::kDescription);
    EXPECT_EQ(RowText(g, 1, col::kMechanical), "100|BONNET R&I||R||£||£|£|<NA>|R");
    EXPECT_TRUE(Italic(g, 1, col::kRate));
    // Retyping R&R hours from a blank keeps the line's own rate: the cell is
    // not left while the editor is open on it.
    user.ClickCell(g, 4, col::kRRHours);
    user.Type(" ");
    user.PressKey(keys::kBack);
    user.Type("4\n");
    EXPECT_EQ(RowText(g, 4, col::kRate), "140|Roof panel £|4.00|£||£||£|£|60.00");
  });
}

} // namespace
} // namespace belvane::test
