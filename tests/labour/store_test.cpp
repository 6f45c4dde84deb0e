// The labour editor's store: quote records into grid rows at load, grid rows
// back into records on Close, and the running totals of the lines.

#include "labour_fixture.hpp"

namespace belvane::test {
namespace {

using StoreTest = LabourFixture;

TEST_F(StoreTest, LoadBuildsOneRowPerLine) {
  // One line with all three operations, flags and a rate of its own.
  AddRecord(11, "100", "BONNET R&I", "R&R", 1.5, 1, 70.0);
  AddRecord(12, "100", "bonnet r&i", "RA", 0.5, 0);
  AddRecord(13, "100", "BONNET R&I", "PAINT", 2.0, 1);
  // A line with only paint, allowed paint only.
  AddRecord(21, "200", "ROOF", "PAINT", 3.0, 0, std::nullopt, "1");
  // A repair-only line at the default rate.
  AddRecord(31, "300", "DOOR", "RA", 1.0);
  // Hidden: tag D, deleted, Null tag, Null DELITEM.
  AddRecord(41, "400", "HIDDEN D", "R&R", 1.0, 0, std::nullopt, "7", "D");
  AddRecord(42, "401", "HIDDEN DEL", "R&R", 1.0, 0, std::nullopt, "7", "1", true);
  AddRecord(43, "402", "NULL TAG", "R&R", 1.0);
  quote->Collect("tag", data::Value());
  AddRecord(44, "403", "NULL DELITEM", "R&R", 1.0);
  quote->Collect("DELITEM", data::Value());
  // A line whose first record has an unknown category gets no row.
  AddRecord(51, "500", "ODD", "PRT", 1.0);
  // Mechanical, and a Null allow mask read as 7.
  AddRecord(61, "600", "ENGINE", "R&R", 4.0);
  quote->Collect("partno", data::Value("m"));
  quote->Collect("allow_tick", data::Value());
  Stored();

  Open(eEdit, [&](frmLabour& f) {
    const auto& g = f.FGSelectedLabour;
    ASSERT_EQ(g.Rows(), 5);
    EXPECT_EQ(RowText(g, 1), "100|BONNET R&I|1.50|R|0.50|£|2.00|R|£|70.00|£|7||11|12|13");
    EXPECT_EQ(RowText(g, 2), "200|ROOF||£||£|3.00|£|£|<NA>|£|1||||21");
    EXPECT_EQ(Greys(g, 2, col::kPTHours), "--gggg-");
    EXPECT_TRUE(g.CellStyleAt(2, col::kRate).fontItalic);
    EXPECT_EQ(RowText(g, 3), "300|DOOR||£|1.00|£||£|£|<NA>|£|7|||31|");
    EXPECT_EQ(RowText(g, 4), "600|ENGINE|4.00|£||£||£|£|<Default>|R|7||61||");
    EXPECT_TRUE(g.CellStyleAt(4, col::kRate).fontItalic);
    EXPECT_FALSE(g.CellStyleAt(1, col::kRate).fontItalic);
  });
}

TEST_F(StoreTest, CloseWritesEveryKindOfChange) {
  AddRecord(11, "100", "BONNET R&I", "R&R", 1.5);
  AddRecord(12, "100", "BONNET R&I", "RA", 0.5);
  AddRecord(13, "100", "BONNET R&I", "PAINT", 2.0);
  AddRecord(21, "200", "ROOF", "R&R", 1.0);
  AddRecord(22, "200", "ROOF", "PAINT", 2.0);
  AddRecord(31, "300", "DOOR", "R&R", 1.0);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    g.TextMatrix(1, col::kRAHours, "");      // cleared: the RA record goes
    g.TextMatrix(1, col::kPTHours, "-1.00"); // negative: tag D
    g.TextMatrix(1, col::kBlend, "R");
    g.TextMatrix(1, col::kMechanical, "R");
    g.TextMatrix(1, col::kRate, "72.50");
    g.TextMatrix(2, col::kDescription, "  "); // blanked: every record goes
    g.AddItem("900\tNEW LINE\t1,234.50\tR\t\t£\t\t£\t£\t<Default>\t£\t7\t\t\t\t");
    g.AddItem("910\tNEW DEDUCTION\t\t£\t\t£\t-1.00\t£\t£\t<NA>\t£\t1\t\t\t\t");
    EXPECT_EQ(forms.SaveLabourChanges(), 0); // a save during the session stores nothing twice
    EXPECT_TRUE(user.Click(f.cmdClose));
  });
  EXPECT_EQ(Records(), (std::vector<std::string>{"100 R&R 1.5", "100 PAINT -1", "300 R&R 1",
                                                 "900 R&R 1234.5", "910 PAINT -1"}));
  EXPECT_EQ(Fields("ITEMID = 11", {"partno", "rr_rate2", "tag"}), "M|72.5|1");
  EXPECT_EQ(Fields("ITEMID = 13", {"tag", "blend", "rr_rate2"}), "D|1|65");
  EXPECT_EQ(quote->Status(), data::RecordStatus::Modified);
  EXPECT_EQ(Fields("ITEMID = 31", {"itemno"}), "300");
  EXPECT_EQ(quote->Status(), data::RecordStatus::Unchanged);
  EXPECT_EQ(Fields("itemno = '900'", {"ITEMID", "qtnno", "subquote", "script", "report_on",
                                      "rr_rate2", "DELITEM", "allow_tick", "Rev"}),
            "<Null>|Q1001|0|NEW LINE|1|55|False|7|<Null>");
  // The hidden paint record does not come back at the next load.
  Open(eView,
       [&](frmLabour& f) { EXPECT_EQ(f.FGSelectedLabour.TextMatrix(1, col::kPTHours), ""); });
}

// Hours and amounts per operation, R&R at each line's own rate, report-only
// operations neither charged nor counted in the charged hours.
TEST_F(StoreTest, TotalsFollowTheLinesAsTheyAreEdited) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);          // at the session rate 55
  AddRecord(2, "100", "BONNET R&I", "RA", 2.0);           // at 60
  AddRecord(3, "100", "BONNET R&I", "PAINT", 1.0, 1);     // report only: not charged
  AddRecord(4, "140", "Roof panel", "R&R", 3.0, 0, 70.0); // its own rate
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    // R&R 1.5 * 55 + 3 * 70; the report-only hours are kept apart.
    EXPECT_EQ(f.RunningTotals(), "R&R 4.50 h  292.50    Repair 2.00 h  120.00    Paint 0.00 h  "
                                 "0.00    Report only 1.00 h    Labour 6.50 h  412.50");

    user.ClickCell(f.FGSelectedLabour, 1, col::kRAHours);
    user.Type("3");
    EXPECT_DOUBLE_EQ(f.Totals().amounts[1], 180); // as typed, before the cell is left
    user.PressKey(keys::kEnter);
    user.ClickCell(f.FGSelectedLabour, 2, col::kItemNo);
    user.Click(f.cmdDelete);
    EXPECT_DOUBLE_EQ(f.Totals().Amount(), 1.5 * 55 + 180);
  });
}

} // namespace
} // namespace belvane::test
