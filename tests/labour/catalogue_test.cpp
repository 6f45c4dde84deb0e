// The schedule lists, the text search and adding catalogue items to the
// quote, driven by the simulated user.

#include "labour_fixture.hpp"

#include "db/sqlite_db.hpp"

namespace belvane::test {
namespace {

using CatalogueTest = LabourFixture;

TEST_F(CatalogueTest, TheListShowsPlainAndDecipheredHoursByMask) {
  Open(eEdit, [&](frmLabour& f) {
    const auto& g = f.FGLabourItems(0);
    ASSERT_EQ(g.Rows(), 6);
    EXPECT_EQ(RowText(g, 1), "100|BONNET R&I|1.50||0.80|7");
    EXPECT_EQ(RowText(g, 2), "110|FRONT BUMPER BAR|2.25||1,234.50|5"); // enciphered
    EXPECT_EQ(RowText(g, 3), "120|L/H FRONT GUARD|||2.00|1");
    EXPECT_EQ(RowText(g, 5), "140|Roof panel|3.00|||6");
    EXPECT_EQ(Greys(g, 2, 4) + Greys(g, 3, 4) + Greys(g, 5, 4), "---g-"
                                                                "--gg-"
                                                                "----g");
    // A click puts the cell's text in the grid's tool tip.
    EXPECT_TRUE(user.ClickCell(f.FGLabourItems(0), 2, 1));
    EXPECT_EQ(f.FGLabourItems(0).ToolTipText(), "FRONT BUMPER BAR");
  });
}

TEST_F(CatalogueTest, AnOpenAgainShowsTheSameListGreysAndAllUntilTheCatalogueChanges) {
  auto list = [&] {
    std::string out;
    Open(eEdit, [&](frmLabour& f) {
      const auto& g = f.FGLabourItems(0);
      for (int r = 1; r < g.Rows(); ++r)
        out += RowText(g, r) + Greys(g, r, 4) + '\n';
    });
    return out;
  };
  const std::string first = list();
  EXPECT_EQ(list(), first);
  data::sqlite::Database(data::CatalogueLocation(), data::sqlite::Database::Mode::ReadWrite)
      .Exec("UPDATE LABOUR_ITEM SET Script = 'BONNET R&R' WHERE ItemNo = '100'");
  EXPECT_EQ(list().substr(0, 20), "100|BONNET R&R|1.50|");
}

TEST_F(CatalogueTest, EachColumnAddsWhatItShows) {
  // Double clicks in turn, on an item's column: then how many rows the
  // lines' grid has, and the text of the line added or filled (up to the
  // rate) with the column the editor is on (none: a grey cell added
  // nothing). The first add replaces the placeholder; a second operation
  // of an item fills its row.
  struct Case {
    std::string item;
    int col, rows;
    std::string line = "";
    int at = -1;
  };
  const std::vector<Case> cases = {
      {"100", 0, 2, "100|BONNET R&I|1.50|£||£|0.80|£|£|<Default>", col::kRAHours},
      {"130", 1, 3, "130||0.50|£||£|0.50|£|£|<Default>", col::kDescription},
      {"120", 4, 4, "120|L/H FRONT GUARD||£||£|2.00|£|£|<NA>", col::kPTHours},
      {"120", 2, 4},
      {"110", 3, 4},
      {"140", 4, 4},
      {"140", 2, 5, "140|Roof panel|3.00|£||£||£|£|<Default>", col::kRRHours},
      {"110", 4, 6, "110|FRONT BUMPER BAR||£||£|1,234.50|£|£|<NA>", col::kPTHours},
      {"110", 2, 6, "110|FRONT BUMPER BAR|2.25|£||£|1,234.50|£|£|<Default>", col::kRRHours},
  };
  Open(eEdit, [&](frmLabour& f) {
    auto& sel = f.FGSelectedLabour;
    auto& cat = f.FGLabourItems(0);
    for (const Case& c : cases) {
      int r = 1;
      while (r < cat.Rows() - 1 && cat.TextMatrix(r, 0) != c.item)
        ++r;
      user.DoubleClickCell(cat, r, c.col);
      const std::string at = c.item + " " + std::to_string(c.col);
      EXPECT_EQ(sel.Rows(), c.rows) << at;
      if (c.at < 0) continue;
      EXPECT_EQ(RowText(sel, sel.Row(), col::kRate), c.line) << at;
      EXPECT_EQ(sel.Col(), c.at) << at;
    }
    EXPECT_EQ(sel.Row(), 5);
    EXPECT_EQ(Greys(sel, 3, 6), "--gggg-");
  });
}

TEST_F(CatalogueTest, AnItemAlreadyOnTheQuoteIsNotAddedTwice) {
  AddRecord(1, "100", "bonnet r&i", "PAINT", 0.5);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& sel = f.FGSelectedLabour;
    // From the catalogue the description matches without regard to case.
    EXPECT_TRUE(user.DoubleClickCell(f.FGLabourItems(0), 1, 4));
    EXPECT_EQ(sel.Rows(), 2);
    EXPECT_EQ(sel.TextMatrix(1, col::kPTHours), "0.50"); // filled cells stay
    // From search results it must match exactly: "BONNET R&I" is a new line.
    user.Click(f.txtSearch);
    user.Type("bonnet\r");
    ASSERT_TRUE(f.fgSearch.Visible());
    EXPECT_TRUE(user.DoubleClickCell(f.fgSearch, 1, 2));
    EXPECT_EQ(sel.Rows(), 3);
    EXPECT_EQ(sel.TextMatrix(2, col::kDescription), "BONNET R&I");
  });
}

TEST_F(CatalogueTest, AnItemAllowingNoOperationIsRefusedWithAWord) {
  // Its line could hold no hours, so Close would store nothing of it.
  BuildCatalogue({{0, "N1", "100", "BONNET R&I", "1.5", "0.8", 7},
                  {0, "N1", "105", "PRE-REPAIR INSPECT", {}, {}, 0}});
  Open(eEdit, [&](frmLabour& f) {
    for (int c : {0, 5}) {
      user.DoubleClickCell(f.FGLabourItems(0), 2, c);
      EXPECT_EQ(f.FGSelectedLabour.Rows(), 2) << c;
      EXPECT_EQ(f.FGSelectedLabour.TextMatrix(1, col::kItemNo), "") << c;
    }
    user.Click(f.txtSearch);
    user.Type("inspect\r");
    ASSERT_TRUE(f.fgSearch.Visible());
    user.DoubleClickCell(f.fgSearch, 1, 1);
    EXPECT_EQ(f.FGSelectedLabour.Rows(), 2);
  });
  ASSERT_EQ(runtime.Messages().size(), 3u);
  EXPECT_EQ(runtime.Messages()[0].prompt,
            "Item 105 \"PRE-REPAIR INSPECT\" allows no R&R, repair or paint hours, so the quote "
            "cannot keep it. Nothing was added.");
  EXPECT_EQ(runtime.Messages()[2].title, "Labour item search");
}

TEST_F(CatalogueTest, HoursThatDoNotDecipherLeaveTheListPainted) {
  BuildCatalogue({
      {0, "N1", "100", "BONNET R&I", "1.5", "0.8", 7},
      {0, "N1", "110", "FRONT BUMPER BAR", std::string(16, 'Z'), "1", 7},
  });
  Open(eEdit, [&](frmLabour& f) {
    EXPECT_TRUE(f.FGLabourItems(0).Redraw());
    EXPECT_EQ(f.FGLabourItems(0).TextMatrix(2, col::kDescription), "BONNET R&I"); // kept
  });
  ASSERT_EQ(runtime.Messages().size(), 1u); // the load reports the failure
  EXPECT_EQ(runtime.Messages()[0].title, "Labour form");
  Open(eEdit); // a list read in part is not kept: read, and reported, again
  EXPECT_EQ(runtime.Messages().size(), 2u);
}

} // namespace
} // namespace belvane::test
