// Editing the quote's parts: the keys each column takes, Escape, leaving a cell (formatting,
// repricing only after an edit, the side that follows the description), the right click, the
// part-type list and its two positions, and Delete.

#include "parts_fixture.hpp"

namespace belvane::test {
namespace {

using EditingTest = PartsFixture;

TEST_F(EditingTest, TypingInTheGridStartsTheCellAfresh) {
  TwoParts();
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    struct Case {
      int col;
      std::string key, cell;
      bool opens;
    };
    // What each column takes: the first key on the grid, the rest in the
    // editor it opened (the type column: one letter, raised).
    const std::vector<Case> cases = {
        {sel::kType, "x", "X", true},
        {sel::kType, " ", "", true},
        {sel::kType, "q", "", false},
        {sel::kType, "cu", "C", true},
        {sel::kQty, "5a 2.", "5 2", true},
        {sel::kQty, ".", "1", false},
        {sel::kQty, " ", "", true},
        {sel::kUnitPrice, ".", ".", true},
        {sel::kUnitPrice, "1x2.5-", "12.5", true},
        {sel::kMarkup, "9;9.5", "99.5", true},
        {sel::kDescription, "b", "b", true},
        {sel::kSide, "L", "O", false},
        {sel::kItemNo, "A-1/b", "A-1/b", true},
        {sel::kPartNo, "PN 7", "PN 7", true},
    };
    for (const Case& c : cases) {
      g.TextMatrix(1, sel::kQty, "1");
      g.TextMatrix(1, sel::kType, "");
      user.ClickCell(g, 2, sel::kItemNo); // away, so the cell is entered afresh
      user.ClickCell(g, 1, c.col);
      user.Type(c.key);
      EXPECT_EQ(g.TextMatrix(1, c.col), c.cell) << c.col << " '" << c.key << "'";
      EXPECT_EQ(f.T1.Visible(), c.opens) << c.col << " '" << c.key << "'";
      if (f.LV1.Visible()) user.PressKey(keys::kEscape);
      if (f.T1.Visible()) user.PressKey(keys::kEscape); // "." is no price: taken back
    }
    // Escape: the text the cell had when entered, not when the editor opened.
    user.ClickCell(g, 2, sel::kUnitPrice);
    user.Type("55");
    user.PressKey(keys::kEscape);
    EXPECT_EQ(f.T1.Text() + "@" + std::to_string(f.T1.SelStart()), "300.00@6");
    user.PressKey(keys::kEnter);
    // Backspace drops the last character and opens the editor on the rest.
    user.ClickCell(g, 2, sel::kPartNo);
    user.PressKey(keys::kBack);
    EXPECT_EQ(g.TextMatrix(2, sel::kPartNo), "HL-");
    EXPECT_TRUE(f.T1.Visible());
    // Space ticks and unticks the report column.
    user.ClickCell(g, 2, sel::kReport);
    user.Type(" ");
    EXPECT_EQ(g.TextMatrix(2, sel::kReport), "R");
    EXPECT_EQ(g.ToolTipText(), "Report Only: Yes");
    user.Type(" ");
    EXPECT_EQ(g.TextMatrix(2, sel::kReport), "£");
    user.DoubleClickCell(g, 2, sel::kReport); // and so does a double click
    EXPECT_EQ(g.TextMatrix(2, sel::kReport), "R");
    // Enter moves on: along the row, then to the next row's first cell;
    // the last cell stays.
    user.ClickCell(g, 1, sel::kReport);
    user.PressKey(keys::kEnter);
    EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(2, sel::kItemNo));
    user.ClickCell(g, 2, sel::kReport);
    user.PressKey(keys::kEnter);
    EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(2, sel::kReport));
    user.Click(f.cmdClose);
  });
  EXPECT_NE(Records()[1].find("|HL-|1|"), std::string::npos) << Records()[1]; // report only
}

TEST_F(EditingTest, LeavingACellFormatsItAndRepricesOnlyAfterAnEdit) {
  TwoParts();
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    // Passing through: formatted, not repriced.
    g.TextMatrix(1, sel::kUnitPrice, "100.5");
    user.ClickCell(g, 1, sel::kUnitPrice);
    user.ClickCell(g, 1, sel::kMarkup);
    EXPECT_EQ(g.TextMatrix(1, sel::kUnitPrice), "100.50");
    EXPECT_EQ(g.TextMatrix(1, sel::kMarkup), "130.000");
    // Typed: repriced with the new-part markup (30).
    user.ClickCell(g, 1, sel::kUnitPrice);
    user.Type("100\n");
    EXPECT_EQ(g.TextMatrix(1, sel::kUnitPrice), "100.00");
    EXPECT_EQ(g.TextMatrix(1, sel::kMarkup), "130.000");
    // A Markup typed by hand stays (formatted) until the price or the type
    // is edited again; changing the quantity leaves it.
    user.Type("125.5\n");
    EXPECT_EQ(g.TextMatrix(1, sel::kMarkup), "125.500");
    user.ClickCell(g, 1, sel::kQty);
    user.Type("3\n");
    EXPECT_EQ(g.TextMatrix(1, sel::kMarkup), "125.500");
    user.ClickCell(g, 1, sel::kType);
    user.Type("x");
    user.PressKey(keys::kEnter);
    EXPECT_EQ(g.TextMatrix(1, sel::kType), "X");
    EXPECT_EQ(g.TextMatrix(1, sel::kMarkup), "120.000"); // the used markup (20)
    EXPECT_EQ(g.CellStyleAt(1, sel::kType).alignment, grid::kAlignRightCenter);
    // A space is a new part.
    user.ClickCell(g, 1, sel::kType);
    user.Type(" ");
    user.ClickCell(g, 1, sel::kItemNo);
    EXPECT_EQ(g.TextMatrix(1, sel::kMarkup), "130.000");
    // Empty: "0" and "0.00".
    g.TextMatrix(1, sel::kQty, "");
    g.TextMatrix(1, sel::kUnitPrice, "");
    g.TextMatrix(1, sel::kMarkup, "");
    for (int c : {sel::kQty, sel::kUnitPrice, sel::kMarkup, sel::kItemNo})
      user.ClickCell(g, 1, c);
    EXPECT_EQ(RowText(g, 1, sel::kMarkup), "P100|FRONT BUMPER BAR|O||0|0.00|0.00");
    // A row without an item number is left alone.
    g.TextMatrix(2, sel::kItemNo, "");
    g.TextMatrix(2, sel::kQty, "abc");
    user.ClickCell(g, 2, sel::kQty);
    user.ClickCell(g, 2, sel::kPartNo);
    EXPECT_EQ(g.TextMatrix(2, sel::kQty), "abc");
    EXPECT_EQ(g.CellStyleAt(2, sel::kQty).backColor, grid::kWhite);
    g.TextMatrix(2, sel::kQty, "2");
    user.Click(f.cmdClose);
  });
}

TEST_F(EditingTest, TheSideFollowsTheDescriptionAtEitherEnd) {
  AddPart({1, "P1", "X"});
  Stored();
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    // The side each description gives; an empty one leaves it alone ("?").
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MIRROR R\\H", "R"}, {"mirror r/h", "R"},      {"DOOR L/H", "L"},
        {"door l\\h", "L"},   {"L/H FRONT GUARD", "L"}, {"r\\h tail lamp", "R"},
        {"R/HFRONT", "O"},    {"BONNET", "O"},          {"", "?"},
        {"HL/HX", "O"},       {"L/H DOOR R/H", "R"}, // the mark at the end decides
    };
    for (const auto& [description, side] : cases) {
      g.TextMatrix(1, sel::kSide, "?");
      user.ClickCell(g, 1, sel::kDescription);
      user.PressKey(keys::kF2);
      f.T1.Text(description);
      user.PressKey(keys::kEnter);
      EXPECT_EQ(g.TextMatrix(1, sel::kSide), side) << description;
    }
    g.TextMatrix(1, sel::kDescription, "BONNET");
    // A catalogue part keeps its side when its description is passed.
    user.DoubleClickCell(f.FGParts, 2, cat::kItemNo); // "L/H FRONT GUARD", side L
    user.PressKey(keys::kEnter);
    user.ClickCell(g, 2, sel::kDescription);
    user.ClickCell(g, 2, sel::kQty);
    EXPECT_EQ(g.TextMatrix(2, sel::kSide), "L");
  });
}

TEST_F(EditingTest, ARightClickOnTheHeaderOrTheFirstColumnGoesToTheNearestDataCell) {
  TwoParts();
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    user.ClickCell(g, 2, sel::kQty);
    user.ClickCell(g, 0, sel::kMarkup, forms::kRightButton);
    EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(1, sel::kMarkup));
    user.ClickCell(g, 2, sel::kItemNo, forms::kRightButton);
    EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(2, sel::kDescription));
    user.ClickCell(g, 1, sel::kQty, forms::kRightButton);
    EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(2, sel::kDescription));
  });
}

TEST_F(EditingTest, ThePartTypeListByKeyAndByClick) {
  TwoParts(); // row 1: unit price 100.00, new
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    std::string types;
    for (int i = 1; i <= f.LV1.ItemCount(); ++i)
      types += f.LV1.ItemText(i) + ";";
    EXPECT_EQ(types, "New(Space);Used(U);eXchange(X);reCore(C);After Market(A);");
    auto pick = [&](const std::string& key) {
      user.ClickCell(g, 1, sel::kType);
      user.PressKey(keys::kF2);
      EXPECT_TRUE(f.LV1.Visible() && f.LV1.HasFocus());
      user.Type(key);
      EXPECT_FALSE(f.LV1.Visible() || f.T1.Visible());
      return g.TextMatrix(1, sel::kType) + " " + g.TextMatrix(1, sel::kMarkup);
    };
    EXPECT_EQ(pick("u"), "U 120.000");
    EXPECT_EQ(pick("c"), "C 115.000");
    EXPECT_EQ(pick("a"), "A 110.000");
    EXPECT_EQ(pick("X"), "X 120.000");
    EXPECT_EQ(pick(" "), " 130.000");
    EXPECT_EQ(pick("\n"), " 130.000"); // Enter: the item of the cell, "New"
    // The list drops below the cell (above it where there is no room: a
    // test of the window) and opens on the item of the cell.
    g.TextMatrix(1, sel::kType, "C");
    user.ClickCell(g, 1, sel::kQty);
    user.ClickCell(g, 1, sel::kType);
    user.PressKey(keys::kF2);
    EXPECT_EQ(f.LV1.Top(), f.T1.Top() + f.T1.Height());
    EXPECT_EQ(f.LV1.Left() + f.LV1.Width(), f.T1.Left() + f.T1.Width() + f.CB1.Width());
    EXPECT_EQ(f.LV1.SelectedIndex(), 4);
    // Other keys do nothing; Escape leaves type and price as they were.
    user.Type("q");
    EXPECT_TRUE(f.LV1.Visible());
    user.PressKey(keys::kEscape);
    EXPECT_FALSE(f.LV1.Visible());
    EXPECT_EQ(g.TextMatrix(1, sel::kType) + " " + g.TextMatrix(1, sel::kMarkup), "C 130.000");
    // The drop-down button opens and closes the list; a click on an item
    // commits it.
    user.PressKey(keys::kEnter);
    user.ClickCell(g, 1, sel::kType);
    user.Click(f.CB1);
    EXPECT_TRUE(f.LV1.Visible());
    user.Click(f.CB1);
    EXPECT_FALSE(f.LV1.Visible());
    EXPECT_TRUE(f.T1.HasFocus());
    user.Click(f.CB1);
    user.ClickItem(f.LV1, 2);
    EXPECT_EQ(g.TextMatrix(1, sel::kType) + " " + g.TextMatrix(1, sel::kMarkup), "U 120.000");
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(Records()[0].substr(0, 26), "P100|FRONT BUMPER BAR|O|U|");
}

} // namespace
} // namespace belvane::test
