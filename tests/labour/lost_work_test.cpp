// Nothing the estimator types is lost: a line typed by hand is stored and
// reopens, a damaged stored line does not keep the quote shut, Escape on
// the first cell brings its text back, a host's record set that cannot take
// a line is refused whole, negative hours are asked about, and Tab keeps the
// cell. (Numbers the quote cannot keep: a test of both editors.)

#include "labour_fixture.hpp"

namespace belvane::test {
namespace {

using LostWorkTest = LabourFixture;

TEST_F(LostWorkTest, ALineTypedByHandIsStoredAndReopens) {
  data::QuoteStore store(dir.File("quotes.db"));
  data::QuoteHeader header;
  header.qtnno = quoteNo;
  store.SaveQuote(header);
  quote = store.LoadItems(quoteNo, data::ItemKind::Labour);
  // Into the empty quote's placeholder row: a description and R&R hours,
  // closed straight from the editor.
  Open(eEdit, [&](frmLabour& f) {
    user.ClickCell(f.FGSelectedLabour, 1, col::kDescription);
    user.Type("HAND MADE BRACKET\r2");
    EXPECT_TRUE(f.T1.HasFocus());
    user.Click(f.cmdClose);
  });
  ASSERT_EQ(Records(), (std::vector<std::string>{" R&R 2"}));
  EXPECT_EQ(Fields("itemno = ''", {"rr_rate2", "allow_tick"}), "55|<Null>");
  EXPECT_EQ(store.SaveItems(quoteNo, *quote).inserted, 1);
  // It opens again, editable, with every operation allowed.
  quote = store.LoadItems(quoteNo, data::ItemKind::Labour);
  Open(eEdit, [&](frmLabour& f) {
    EXPECT_EQ(RowText(f.FGSelectedLabour, 1, col::kAllow),
              "|HAND MADE BRACKET|2.00|£||£||£|£|<Default>|£|7");
  });
  EXPECT_TRUE(runtime.Messages().empty());
}

TEST_F(LostWorkTest, ADamagedStoredLineOpensWithAMessageAndEscapeBringsTheFirstCellBack) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5, 0, std::nullopt, "");
  AddRecord(2, "140", "Roof panel", "R&R", 3.0);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    EXPECT_EQ(g.TextMatrix(1, col::kAllow), "7");
    user.Click(g); // the current cell (the first line's description), no move
    user.PressKey(keys::kF2);
    user.Type("XYZ");
    user.PressKey(keys::kEscape);
    EXPECT_EQ(f.T1.Text(), "BONNET R&I");
    user.ClickCell(g, 2, col::kRRHours);
    user.Type("4\r");
    user.Click(f.cmdClose);
  });
  ASSERT_FALSE(runtime.Messages().empty());
  EXPECT_EQ(runtime.Messages()[0].title, "Labour form");
  EXPECT_NE(runtime.Messages()[0].prompt.find("Labour item 100 \"BONNET R&I\": allowed operations"),
            std::string::npos);
  EXPECT_EQ(Records(), (std::vector<std::string>{"100 R&R 1.5", "140 R&R 4"}));
  EXPECT_EQ(Fields("ITEMID = 1", {"allow_tick"}), "7"); // stored readable again
}

TEST_F(LostWorkTest, AHostRecordSetWithoutAFieldTheEditorWritesIsRefusedWhole) {
  // A host's record set that lacks "subquote": no line can be kept.
  const std::vector<std::pair<const char*, data::Value>> fields = {
      {"ITEMID", int32_t{1}}, {"DELITEM", false},   {"tag", "1"},        {"qtnno", "Q1001"},
      {"itemno", "100"},      {"script", "BONNET"}, {"Category", "R&R"}, {"rrhour", 1.5},
      {"rahour", {}},         {"pthour", {}},       {"report_on", {}},   {"blend", {}},
      {"allow_tick", "7"},    {"Rev", {}},          {"rr_rate2", 55.0},  {"partno", {}}};
  quote = std::make_shared<data::Recordset>();
  std::vector<data::Value> row;
  for (const auto& [name, value] : fields) {
    quote->Fields().Append(name, row.empty() ? data::DataType::Integer : data::DataType::Variant);
    row.push_back(value);
  }
  quote->Open();
  quote->AppendLoaded(row);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    user.ClickCell(f.FGSelectedLabour, 1, col::kPTHours);
    user.Type("2\r");
    user.Click(f.cmdClose);
    EXPECT_TRUE(f.Visible());
    ASSERT_EQ(runtime.UnhandledErrors().size(), 1u);
    EXPECT_NE(runtime.UnhandledErrors()[0].description.find("subquote"), std::string::npos);
    runtime.Reset();
    runtime.QueueAnswer(msgbox::kNo);
  });
  EXPECT_EQ(quote->StoredStatus(0), data::RecordStatus::Unchanged);
  EXPECT_EQ(quote->RecordCount(), 1);
}

TEST_F(LostWorkTest, NegativeHoursAreAskedAboutAndTabKeepsTheCell) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  AddRecord(2, "140", "Roof panel", "R&R", 3.0);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    user.ClickCell(g, 2, col::kRRHours);
    user.Type("-2\r"); // asked; the default No goes back to the cell
    ASSERT_EQ(runtime.Messages().size(), 1u);
    EXPECT_EQ(runtime.Messages()[0].style,
              msgbox::kYesNo | msgbox::kQuestion | msgbox::kDefaultButton2);
    EXPECT_NE(runtime.Messages()[0].prompt.find("deduction"), std::string::npos);
    EXPECT_TRUE(f.T1.Visible() && g.Col() == col::kRRHours);
    EXPECT_EQ(f.T1.Text(), "-2");
    runtime.QueueAnswer(msgbox::kYes);
    user.PressKey(keys::kEnter);
    EXPECT_EQ(g.TextMatrix(2, col::kRRHours), "-2.00");
    // Passing through the cell again does not ask again.
    user.ClickCell(g, 2, col::kRRHours);
    user.ClickCell(g, 1, col::kRAHours);
    EXPECT_EQ(runtime.Messages().size(), 2u);
    // Tab keeps the cell and moves on within the grid.
    user.Type("3");
    user.PressKey(keys::kTab);
    EXPECT_EQ(g.Col(), col::kRAReport);
    EXPECT_TRUE(g.HasFocus());
    user.Type(" "); // ticks the flag; never lands on Delete
    EXPECT_EQ(g.Rows(), 3);
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(Records(), (std::vector<std::string>{"100 R&R 1.5", "100 RA 3", "140 R&R -2"}));
  // Stored as a deduction: hidden from the editor from now on.
  EXPECT_EQ(Fields("ITEMID = 2", {"tag"}), "D");
  EXPECT_EQ(Fields("Category = 'RA'", {"report_on"}), "1");
}

} // namespace
} // namespace belvane::test
