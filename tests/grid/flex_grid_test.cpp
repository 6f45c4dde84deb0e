#include "error_number.hpp"
#include "grid/flex_grid.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace belvane::grid;

namespace {

using belvane::test::ErrorNumber;

// Records LeaveCell and EnterCell with the cell that is current when each fires.
struct CellEvents {
  explicit CellEvents(FlexGrid& g) : grid(g) {
    grid.OnLeaveCell = [this] { log.push_back("L" + Here()); };
    grid.OnEnterCell = [this] { log.push_back("E" + Here()); };
  }
  std::string Here() const { return std::to_string(grid.Row()) + "," + std::to_string(grid.Col()); }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  FlexGrid& grid;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;
using Row = std::vector<std::string>;

std::vector<std::string> RowTexts(const FlexGrid& g, int row) {
  std::vector<std::string> texts;
  for (int c = 0; c < g.Cols(); ++c)
    texts.push_back(g.TextMatrix(row, c));
  return texts;
}

// A grid showing the header and exactly five data rows, three of its six
// columns wide.
void Shape(FlexGrid& g, int rows) {
  g.Cols(6);
  g.Rows(rows);
  for (int c = 0; c < 6; ++c)
    g.ColWidth(c, 1000);
  g.Width(3000);
  g.Height(6 * kDefaultRowHeight);
}

struct CountingObserver : ModelObserver {
  int cells = 0;
  int inserted = 0;
  std::vector<int> lastRange;
  void CellsChanged(int r0, int c0, int r1, int c1) override {
    ++cells;
    lastRange = {r0, c0, r1, c1};
  }
  void RowsInserted(int, int count) override { inserted += count; }
};

} // namespace

TEST(FlexGridCurrentCell, LeaveThenEnterFireStructureMovesItSilentlyOutOfRangeChangesNothing) {
  FlexGrid g;
  g.Rows(5);
  g.Cols(4);
  CellEvents events(g);

  g.Row(3);
  EXPECT_EQ(events.Take(), (Log{"L1,0", "E3,0"}));
  g.Col(2);
  EXPECT_EQ(events.Take(), (Log{"L3,0", "E3,2"}));
  g.SetCurrentCell(1, 1); // one move, one pair
  EXPECT_EQ(events.Take(), (Log{"L3,2", "E1,1"}));

  g.Row(1); // the same cell: nothing
  g.Col(1);
  g.SetCurrentCell(1, 1);
  EXPECT_TRUE(events.log.empty());

  // Structural changes pull the cell inside without events.
  g.Rows(10);
  g.Cols(5);
  g.SetCurrentCell(9, 4);
  events.Take();
  g.Rows(4);
  g.Cols(2);
  EXPECT_EQ(g.Row(), 3);
  EXPECT_EQ(g.Col(), 1);
  g.RemoveItem(3);
  EXPECT_EQ(g.Row(), 2);
  g.Rows(2);
  g.RemoveItem(1); // the last data row: the header is left, and current
  EXPECT_EQ(g.Row(), 0);
  EXPECT_TRUE(events.log.empty());

  // Out of range is an invalid row or column, changes nothing, enters no cell.
  FlexGrid h;
  h.Rows(3);
  h.Cols(3);
  h.SetCurrentCell(2, 2);
  using Call = std::function<void()>;
  const Call badRows[] = {[&] { h.Row(3); },
                          [&] { h.Row(-1); },
                          [&] { (void)h.TextMatrix(3, 0); },
                          [&] { h.RemoveItem(0); },
                          [&] { h.RemoveItem(3); },
                          [&] { h.AddItem("x", 0); },
                          [&] { h.AddItem("x", 4); },
                          [&] { h.Rows(0); },
                          [&] { (void)h.RowHeight(9); },
                          [&] { h.TopRow(0); },
                          [&] { h.AddItemFrom(h, 3, 1, ""); }};
  for (const Call& call : badRows)
    EXPECT_EQ(ErrorNumber(call), belvane::err::kInvalidRowValue);
  const Call badCols[] = {[&] { h.Col(3); },
                          [&] { h.SetCurrentCell(1, 7); },
                          [&] { h.TextMatrix(0, -1, "x"); },
                          [&] { h.Cols(0); },
                          [&] { h.ColWidth(3, 100); },
                          [&] { h.AddItemFrom(h, 1, 4, ""); },
                          [&] { h.AddItemFrom(h, 1, -1, ""); }};
  for (const Call& call : badCols)
    EXPECT_EQ(ErrorNumber(call), belvane::err::kInvalidColValue);
  EXPECT_EQ(ErrorNumber([&] { h.CellAlignment(10); }), kInvalidPropertyValue);
  EXPECT_EQ(h.Rows(), 3);
  EXPECT_EQ(h.Cols(), 3);
  EXPECT_EQ(h.Row(), 2);
  EXPECT_EQ(h.Col(), 2);

  // A cell that vanishes in LeaveCell is reported, not entered.
  h.Rows(5);
  h.SetCurrentCell(1, 0);
  bool entered = false;
  h.OnLeaveCell = [&h] { h.Rows(2); };
  h.OnEnterCell = [&entered] { entered = true; };
  EXPECT_EQ(ErrorNumber([&] { h.Row(4); }), belvane::err::kInvalidRowValue);
  EXPECT_FALSE(entered);
  EXPECT_EQ(h.Row(), 1);
}

// A row made from cells, or copied from another grid, must be exactly the
// row AddItem makes of the same texts joined by tabs, whatever the grids'
// shapes; fitting the row table keeps every row, a reset gives their room back.
TEST(FlexGridRows, AddItemFromMakesTheRowAddItemMakesKeepsFormatsWhenAskedAndTakesItsOwn) {
  using Cells = std::vector<std::string_view>;
  for (int cols : {1, 3, 6})
    for (const Cells& cells : {Cells{}, Cells{"", "", ""}, Cells{"a", "", "ccc"}, Cells{"", "x"},
                               Cells{"101", "Front bumper", "1.50", "", "group", "past", "the end"},
                               Cells{"tab\tinside", "b", "c\t"}, Cells{"\t", ""}}) {
      FlexGrid made, added;
      made.Cols(cols);
      added.Cols(cols);
      made.AddItemCells(cells);
      std::string joined;
      for (size_t k = 0; k < cells.size(); ++k)
        joined += (k ? "\t" : "") + std::string(cells[k]);
      added.AddItem(joined);
      ASSERT_EQ(RowTexts(made, 2), RowTexts(added, 2)) << cols << " columns, " << joined;
    }
  FlexGrid big;
  big.Cols(7);
  const size_t empty = big.BytesHeld();
  for (int i = 0; i < 5000; ++i)
    big.AddItemCells(Cells{"P200000", "FRONT BUMPER BAR 12", "O", "1", "12.50", "PN-7000007"});
  EXPECT_GT(big.BytesHeld(), 5000u * 40);
  const size_t grown = big.BytesHeld();
  big.FitRowRoom(); // the table's spare room goes, not a row or a text
  EXPECT_LT(big.BytesHeld(), grown);
  ASSERT_EQ(big.Rows(), 5002);
  EXPECT_EQ(big.TextMatrix(5001, 1), "FRONT BUMPER BAR 12");
  big.Reset();
  EXPECT_EQ(big.BytesHeld(), empty);

  FlexGrid source;
  source.Cols(5);
  source.TextMatrix(0, 1, "Title");
  source.AddItem("101\tFront bumper\t1.50\t\tgroup");
  source.AddItem("");                  // every cell empty
  source.AddItem("\t\t\t\tonly last"); // empty cells before a text
  for (int destCols : {1, 3, 4, 5, 7})
    for (int row = 0; row < source.Rows(); ++row)
      for (int count : {0, 1, 3, 5})
        for (const std::string next : {"", "42"}) {
          FlexGrid copied, added;
          copied.Cols(destCols);
          added.Cols(destCols);
          copied.AddItemFrom(source, row, count, next);
          std::string joined;
          for (int c = 0; c < count; ++c)
            joined += source.TextMatrix(row, c) + '\t';
          added.AddItem(joined + next);
          const int last = copied.Rows() - 1;
          ASSERT_EQ(RowTexts(copied, last), RowTexts(added, last))
              << destCols << " columns, row " << row << ", " << count << " cells, next " << next;
          // The copy is a row of its own: changing it leaves the source alone.
          copied.TextMatrix(last, 0, "changed");
          ASSERT_EQ(source.TextMatrix(row, 0),
                    row == 2 ? "101" : ""); // row 1: a new grid's blank row
        }

  // Formats only when asked; from its own rows.
  FlexGrid styled;
  styled.Cols(4);
  styled.AddItem("a\tb\tc\td");
  styled.CellBackColorAt(2, 0, kGrey);
  styled.CellFontItalicAt(2, 1, true);
  styled.CellBackColorAt(2, 3, kYellow); // past the cells copied
  FlexGrid copy;
  copy.Cols(4);
  copy.AddItemFrom(styled, 2, 3, "x", true);
  copy.AddItemFrom(styled, 2, 3, "x");
  copy.AddItemFrom(copy, 2, 2, "y", true); // from its own row, as the grid grows
  EXPECT_EQ(copy.CellStyleAt(2, 0).backColor, kGrey);
  EXPECT_TRUE(copy.CellStyleAt(2, 1).fontItalic);
  EXPECT_EQ(copy.CellStyleAt(2, 3).backColor, copy.CellStyleAt(1, 3).backColor);
  EXPECT_EQ(copy.CellStyleAt(3, 0).backColor, copy.CellStyleAt(1, 0).backColor);
  EXPECT_FALSE(copy.CellStyleAt(3, 1).fontItalic);
  EXPECT_EQ(copy.CellStyleAt(4, 0).backColor, kGrey);
  EXPECT_TRUE(copy.CellStyleAt(4, 1).fontItalic);
  // The copy's formats are its own.
  styled.CellBackColorAt(2, 0, kWhite);
  EXPECT_EQ(copy.CellStyleAt(2, 0).backColor, kGrey);

  // From this very grid, with the next text a view of the row copied.
  CountingObserver seen;
  styled.AddObserver(&seen);
  for (int i = 0; i < 40; ++i)
    styled.AddItemFrom(styled, 2, 3, styled.TextView(2, 3));
  EXPECT_EQ(seen.inserted, 40);
  EXPECT_EQ(RowTexts(styled, styled.Rows() - 1), (Row{"a", "b", "c", "d"}));

  // Many rows in one go (from this grid too) are the rows AddItemFrom makes
  // with each row's number next; a row the source lacks adds none of them.
  const std::vector<int> picked = {2, 0, 2, 1, 43};
  EXPECT_EQ(ErrorNumber([&] { styled.AddItemsFrom(styled, picked, 3, true); }),
            belvane::err::kInvalidRowValue);
  EXPECT_EQ(seen.inserted, 40);
  const int before = styled.Rows();
  styled.AddItemsFrom(styled, std::span(picked).first(4), 3, true);
  EXPECT_EQ(seen.inserted, 44);
  for (int k = 0; k < 4; ++k) {
    FlexGrid one;
    one.Cols(4);
    one.AddItemFrom(styled, picked[k], 3, std::to_string(picked[k]), true);
    EXPECT_EQ(RowTexts(styled, before + k), RowTexts(one, 2)) << k;
    EXPECT_EQ(styled.CellStyleAt(before + k, 0).backColor, one.CellStyleAt(2, 0).backColor) << k;
  }
  styled.RemoveObserver(&seen);
}

TEST(FlexGridRows, AddItemSplitsOnTabsAndTheTextsStayApartWhenOneChangesOrColumnsGo) {
  FlexGrid g;
  g.Cols(3);
  g.AddItem("a\tbb\tccc");
  g.AddItem("101\tFront bumper\t\textra\tfields");
  g.AddItem("only");
  g.AddItem("\t\tlast");
  EXPECT_EQ(g.Rows(), 6);
  EXPECT_EQ(RowTexts(g, 3), (Row{"101", "Front bumper", ""}));
  EXPECT_EQ(RowTexts(g, 4), (Row{"only", "", ""}));
  EXPECT_EQ(RowTexts(g, 5), (Row{"", "", "last"}));
  g.TextMatrix(2, 1, "£ a much longer text than before, in UTF-8: é");
  g.TextMatrix(2, 0, "");
  EXPECT_EQ(RowTexts(g, 2), (Row{"", "£ a much longer text than before, in UTF-8: é", "ccc"}));
  g.TextMatrix(2, 2, g.TextView(2, 1)); // a text taken from the same row
  EXPECT_EQ(g.TextMatrix(2, 2), g.TextMatrix(2, 1));
  for (int c = 0; c < 3; ++c)
    g.TextMatrix(2, c, "");
  g.TextMatrix(2, 1, "back");
  EXPECT_EQ(RowTexts(g, 2), (Row{"", "back", ""}));
  // Fewer columns keep the texts of the rest; a column added back is empty.
  g.TextMatrix(2, 0, "a");
  g.TextMatrix(2, 2, "c");
  g.Cols(2);
  g.Cols(3);
  EXPECT_EQ(RowTexts(g, 2), (Row{"a", "back", ""}));
  g.TextMatrix(2, 2, "z");
  EXPECT_EQ(RowTexts(g, 2), (Row{"a", "back", "z"}));
}

// The rows' texts share blocks: edits, removals and insertions all over a
// large grid leave every other row as it was, and the room of the texts
// they replaced is given back, not kept growing.
TEST(FlexGridRows, ManyEditsRemovalsAndInsertionsKeepEveryRowAndGiveTheirRoomBack) {
  FlexGrid g;
  g.Cols(3);
  std::vector<Row> model(2, Row(3)); // the header and the blank starting row
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    g.AddItem(n + "\tpart " + n + "\tgroup");
    model.push_back({n, "part " + n, "group"});
  }
  for (int i = 0; i < 20000; ++i) {
    const int r = 1 + (i * 7919) % (g.Rows() - 1);
    const std::string text = "edit " + std::to_string(i) + std::string(i % 40, '.');
    if (i % 10 == 3) {
      g.RemoveItem(r);
      model.erase(model.begin() + r);
    } else if (i % 10 == 7) {
      g.AddItem(text + "\t\t" + text, r);
      model.insert(model.begin() + r, Row{text, "", text});
    } else {
      g.TextMatrix(r, i % 3, text);
      model[static_cast<size_t>(r)][static_cast<size_t>(i % 3)] = text;
    }
  }
  ASSERT_EQ(g.Rows(), static_cast<int>(model.size()));
  FlexGrid fresh; // the same rows, written once
  fresh.Cols(3);
  for (int r = 0; r < g.Rows(); ++r) {
    ASSERT_EQ(RowTexts(g, r), model[static_cast<size_t>(r)]) << "row " << r;
    if (r > 1)
      fresh.AddItem(model[static_cast<size_t>(r)][0] + '\t' + model[static_cast<size_t>(r)][1] +
                    '\t' + model[static_cast<size_t>(r)][2]);
  }
  EXPECT_LT(g.BytesHeld(), 3 * fresh.BytesHeld());
}

TEST(FlexGridRows, FormatsTravelWithTheirRows) {
  FlexGrid g;
  g.Cols(3);
  g.AddItem("r2");
  g.AddItem("r3");
  g.CellBackColorAt(3, 1, kGrey);
  g.RowHeight(3, 400);
  g.AddItem("new", 1); // inserted above: "r3" is now row 4
  EXPECT_EQ(g.TextMatrix(4, 0), "r3");
  EXPECT_EQ(g.CellStyleAt(4, 1).backColor, kGrey);
  EXPECT_EQ(g.RowHeight(4), 400);
  EXPECT_EQ(g.CellStyleAt(3, 1).backColor, kWhite);
  g.RemoveItem(2); // "r3" back to row 3
  EXPECT_EQ(g.TextMatrix(3, 0), "r3");
  EXPECT_EQ(g.CellStyleAt(3, 1).backColor, kGrey);
  // Taken out and put into another grid, whose font table differs.
  g.CellFontNameAt(3, 2, "Wingdings");
  FlexGrid other;
  other.Cols(3);
  other.CellFontNameAt(1, 0, "Symbol");
  g.TextMatrix(0, 0, "g's header");
  other.TextMatrix(0, 0, "other's header");
  FlexGrid::HeldRows held = g.TakeDataRows(); // each grid keeps its own header
  EXPECT_EQ(held.Count(), 3);
  EXPECT_EQ(g.Rows(), 1);
  EXPECT_EQ(g.TextMatrix(0, 0), "g's header");
  FlexGrid narrow;
  EXPECT_EQ(ErrorNumber([&] { narrow.PutDataRows(std::move(held)); }),
            belvane::err::kInvalidColValue);
  EXPECT_EQ(narrow.Rows(), 2);
  other.PutDataRows(std::move(held));
  EXPECT_EQ(other.Rows(), 4);
  EXPECT_EQ(other.TextMatrix(0, 0), "other's header");
  EXPECT_EQ(other.TextMatrix(3, 0), "r3");
  EXPECT_EQ(other.CellStyleAt(3, 1).backColor, kGrey);
  EXPECT_EQ(other.CellStyleAt(3, 2).fontName, "Wingdings");
  EXPECT_EQ(other.RowHeight(3), 400);
  other.Rows(3); // dropped with its row
  other.Rows(4);
  EXPECT_EQ(other.CellStyleAt(3, 1).backColor, kWhite);
  EXPECT_EQ(other.RowHeight(3), kDefaultRowHeight);
}

TEST(FlexGridFormats, CellFormatsStayOnTheirCellUntilClearEmptiesThemKeepingTheShape) {
  FlexGrid g;
  g.Cols(3);
  g.ColWidth(1, 2000);
  g.ColAlignment(2, kAlignRightCenter);
  g.TextMatrix(0, 1, "Description");
  g.AddItem("a\tb\tc");
  g.SetCurrentCell(2, 1);
  g.CellFontBold(true);
  g.CellAlignment(kAlignCenterCenter);
  g.CellBackColor(kGrey);
  g.CellBackColor(kYellow); // overwriting one keeps the rest
  EXPECT_EQ(g.CellBackColor(), kYellow);
  EXPECT_TRUE(g.CellFontBold());
  EXPECT_EQ(g.CellAlignment(), kAlignCenterCenter);
  g.SetCurrentCell(2, 2); // a neighbour: the column's and the grid's defaults
  EXPECT_EQ(g.CellAlignment(), kAlignRightCenter);
  EXPECT_EQ(g.CellBackColor(), kWhite);
  g.SetCurrentCell(0, 2);
  EXPECT_EQ(g.CellBackColor(), kFixedBackColor);

  g.Clear();
  EXPECT_EQ(g.ColWidth(1), 2000);
  EXPECT_EQ(g.TextMatrix(0, 1), "");
  EXPECT_EQ(RowTexts(g, 2), (Row{"", "", ""}));
  g.SetCurrentCell(2, 1);
  EXPECT_EQ(g.CellBackColor(), kWhite);
  EXPECT_FALSE(g.CellFontBold());
}

TEST(FlexGridObservers, RedrawOffHoldsCellNoticesAndReleasesOneAndAnObserverMayLeaveWhenTold) {
  FlexGrid g;
  g.Cols(3);
  CountingObserver seen;
  g.AddObserver(&seen);
  g.TextMatrix(1, 1, "x");
  EXPECT_EQ(seen.cells, 1);
  EXPECT_EQ(seen.lastRange, (std::vector<int>{1, 1, 1, 1}));

  g.Redraw(false);
  for (int i = 0; i < 50; ++i)
    g.AddItem("a\tb");
  g.SetCurrentCell(5, 2);
  g.CellBackColor(kYellow);
  EXPECT_EQ(seen.cells, 1);
  EXPECT_EQ(seen.inserted, 50); // the shape is always told
  g.Redraw(true);
  EXPECT_EQ(seen.cells, 2);
  EXPECT_EQ(seen.lastRange, (std::vector<int>{0, 0, 51, 2}));
  g.RemoveObserver(&seen);

  struct Leaver : ModelObserver {
    FlexGrid* grid = nullptr;
    int calls = 0;
    void CellsChanged(int, int, int, int) override {
      ++calls;
      grid->RemoveObserver(this);
    }
  } first, second;
  first.grid = second.grid = &g;
  g.AddObserver(&first);
  g.AddObserver(&second);
  g.TextMatrix(1, 0, "a");
  g.TextMatrix(1, 0, "b");
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_FALSE(g.HasObservers());
}

TEST(FlexGridGeometry, ReadingTheCellPositionBringsItIntoViewTopRowIsClampedMouseFollows) {
  FlexGrid g;
  Shape(g, 30);
  int scrolls = 0;
  g.OnScroll = [&scrolls] { ++scrolls; };
  g.SetCurrentCell(12, 5); // moving by code does not scroll
  EXPECT_EQ(g.TopRow(), 1);
  EXPECT_EQ(scrolls, 0);

  const int top = g.CellTop();
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(g.TopRow(), 8); // row 12 at the bottom of five rows
  EXPECT_EQ(g.LeftCol(), 3);
  EXPECT_EQ(top, 240 + 4 * 240);
  EXPECT_EQ(g.CellLeft(), 2000);
  EXPECT_EQ(scrolls, 1); // already in view

  g.SetCurrentCell(2, 0);
  EXPECT_EQ(g.CellTop(), 240);
  EXPECT_EQ(g.TopRow(), 2);
  EXPECT_EQ(g.LeftCol(), 0);

  // TopRow is clamped to a full last page, and the same again scrolls not.
  g.Rows(12); // data rows 1..11
  scrolls = 0;
  g.TopRow(10);
  EXPECT_EQ(g.TopRow(), 7); // rows 7..11 fill the view
  g.TopRow(7);
  EXPECT_EQ(scrolls, 1);
  g.Rows(4); // fewer rows than fit: back to the top
  EXPECT_EQ(g.TopRow(), 1);

  // Positions follow widths and heights; the mouse's row and column follow
  // the scrolled view.
  Shape(g, 30);
  g.ColWidth(0, 800);
  g.RowHeight(2, 300);
  g.SetCurrentCell(3, 2);
  EXPECT_EQ(g.CellLeft(), 1800);
  EXPECT_EQ(g.CellTop(), 240 + 240 + 300);
  g.TopRow(10);
  g.LeftCol(2);
  EXPECT_EQ(g.RowPos(10), 240);
  EXPECT_EQ(g.ColPos(3), 1000);
  EXPECT_EQ(g.RowPos(8), 240 - 2 * 240); // scrolled out above
  EXPECT_EQ(g.RowPos(0), 0);             // the header stays
  g.MouseMove(500, 240 + 240 + 10);
  EXPECT_EQ(g.MouseRow(), 11);
  EXPECT_EQ(g.MouseCol(), 2);
  g.MouseMove(3500, 100); // outside the grid
  EXPECT_EQ(g.MouseCol(), -1);
  g.Rows(3);
  g.MouseMove(10, 240 * 4); // below the last row
  EXPECT_EQ(g.MouseRow(), -1);
}

TEST(FlexGridGeometry, KeyboardMovesStayInsideAndScrollAlong) {
  FlexGrid g;
  Shape(g, 10);
  int leaves = 0;
  g.OnLeaveCell = [&leaves] { ++leaves; };
  EXPECT_TRUE(g.NavigateByKey(38, 0)); // Up from row 1: the header is not entered
  EXPECT_EQ(g.Row(), 1);
  EXPECT_EQ(leaves, 0);
  g.NavigateByKey(35, 2); // Ctrl+End
  EXPECT_EQ(g.Row(), 9);
  EXPECT_EQ(g.Col(), 5);
  EXPECT_EQ(g.TopRow(), 5);
  EXPECT_EQ(g.LeftCol(), 3);
  g.NavigateByKey(40, 0); // Down on the last row
  EXPECT_EQ(g.Row(), 9);
  g.NavigateByKey(33, 0); // PageUp: one screen of five rows
  EXPECT_EQ(g.Row(), 4);
  g.NavigateByKey(36, 0); // Home
  EXPECT_EQ(g.Col(), 0);
  EXPECT_EQ(g.LeftCol(), 0);
  EXPECT_FALSE(g.NavigateByKey(113, 0)); // F2 is not navigation
  EXPECT_EQ(leaves, 3);
}

TEST(FlexGridGeometry, ScrollBarsOfAViewTakeRoomFromTheCellsInView) {
  FlexGrid g;
  Shape(g, 20); // taller and wider than the grid: both bars
  EXPECT_EQ(g.ScrollBarSize(), 0);
  EXPECT_TRUE(g.IsCellVisible(5, 2)); // without a view the bars take no room

  g.ScrollBarSize(240);
  EXPECT_FALSE(g.IsCellVisible(5, 0)); // under the horizontal bar
  EXPECT_FALSE(g.IsCellVisible(1, 2)); // under the vertical bar
  g.SetCurrentCell(5, 0);
  EXPECT_EQ(g.CellTop(), 240 + 3 * 240); // scrolled one row so it shows above the bar
  EXPECT_EQ(g.TopRow(), 2);
  int row = 0, col = 0;
  g.HitTest(100, 6 * 240 - 10, row, col); // a point on the bar is no cell
  EXPECT_EQ(row, -1);
  g.TopRow(19); // clamped: the last rows fill the room left above the bar
  EXPECT_EQ(g.TopRow(), 16);

  // A bar shows only when needed, and one bar can bring the other.
  FlexGrid fit;
  Shape(fit, 6); // header and five rows fit exactly
  fit.Cols(2);
  fit.ColWidth(1, 1900);
  fit.ScrollBarSize(240);
  EXPECT_FALSE(fit.VScrollBarShown());
  EXPECT_FALSE(fit.HScrollBarShown());
  fit.Rows(7); // the vertical bar leaves 2760 for 2900 of columns
  EXPECT_TRUE(fit.VScrollBarShown());
  EXPECT_TRUE(fit.HScrollBarShown());

  g.Reset(); // a view's setting is no design state
  EXPECT_EQ(g.ScrollBarSize(), 240);
}
