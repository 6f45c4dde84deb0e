// Nothing the estimator types is lost: a line typed by hand is stored and
// reopens, a damaged stored line does not keep the quote shut, Escape on
// the first cell brings its text back, and hours or rates the quote cannot
// keep are refused where typed.

#include "../error_number.hpp"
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
  // no rate, no allow mask.
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    user.ClickCell(g, 1, col::kDescription);
    user.Type("HAND MADE BRACKET");
    user.PressKey(keys::kEnter);
    user.Type("2");
    user.PressKey(keys::kEnter);
    EXPECT_EQ(g.TextMatrix(1, col::kRate), "<Default>");
    user.Click(f.cmdClose);
  });
  EXPECT_TRUE(runtime.UnhandledErrors().empty());
  ASSERT_EQ(Records(), (std::vector<std::string>{" R&R 2"}));
  quote->MoveFirst();
  EXPECT_EQ(quote->Collect("rr_rate2").ToDouble(), rrRate);
  EXPECT_TRUE(quote->Collect("allow_tick").IsNull());
  EXPECT_EQ(store.SaveItems(quoteNo, *quote).inserted, 1);

  // It opens again, editable, with every operation allowed.
  quote = store.LoadItems(quoteNo, data::ItemKind::Labour);
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    EXPECT_EQ(g.TextMatrix(1, col::kDescription), "HAND MADE BRACKET");
    EXPECT_EQ(g.TextMatrix(1, col::kRate), "<Default>");
    EXPECT_EQ(g.TextMatrix(1, col::kAllow), "7");
    user.Click(f.cmdClose);
  });
  EXPECT_TRUE(runtime.Messages().empty());
}

TEST_F(LostWorkTest, ADamagedStoredLineOpensWithAMessageAndTheOthersStayEditable) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5, 0, std::nullopt, "");
  AddRecord(2, "140", "Roof panel", "R&R", 3.0);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    ASSERT_EQ(g.Rows(), 3);
    EXPECT_EQ(g.TextMatrix(1, col::kAllow), "7");
    EXPECT_EQ(g.TextMatrix(2, col::kRRHours), "3.00");
    user.ClickCell(g, 2, col::kRRHours);
    user.Type("4");
    user.PressKey(keys::kEnter);
    user.Click(f.cmdClose);
  });
  ASSERT_FALSE(runtime.Messages().empty());
  const auto& said = runtime.Messages()[0];
  EXPECT_EQ(said.title, "Labour form");
  EXPECT_NE(said.prompt.find("Labour item 100 \"BONNET R&I\": allowed operations"),
            std::string::npos)
      << said.prompt;
  EXPECT_EQ(Records(), (std::vector<std::string>{"100 R&R 1.5", "140 R&R 4"}));
  quote->MoveFirst();
  EXPECT_EQ(quote->Collect("allow_tick").ToText(), "7"); // stored readable again
}

TEST_F(LostWorkTest, EscapeOnTheFirstCellBringsItsTextBack) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), col::kDescription);
    user.Click(g); // the current cell, no move
    user.PressKey(keys::kF2);
    user.Type("XYZ");
    user.PressKey(keys::kEscape);
    EXPECT_EQ(f.T1.Text(), "BONNET R&I");
    user.PressKey(keys::kEnter);
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(Records(), (std::vector<std::string>{"100 R&R 1.5"}));
}

TEST_F(LostWorkTest, AHostRecordSetWithoutAFieldTheEditorWritesIsRefusedWhole) {
  // A host's record set that lacks "subquote": no line can be kept.
  quote = std::make_shared<data::Recordset>();
  for (const char* f :
       {"ITEMID", "DELITEM", "tag", "qtnno", "itemno", "script", "Category", "rrhour", "rahour",
        "pthour", "report_on", "blend", "allow_tick", "Rev", "rr_rate2", "partno"})
    quote->Fields().Append(f, std::string(f) == "ITEMID" ? data::DataType::Integer
                                                         : data::DataType::Variant);
  quote->Open();
  quote->AppendLoaded({int32_t{1},
                       false,
                       "1",
                       "Q1001",
                       "100",
                       "BONNET R&I",
                       "R&R",
                       1.5,
                       {},
                       {},
                       {},
                       {},
                       "7",
                       {},
                       55.0,
                       {}});
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    user.ClickCell(f.FGSelectedLabour, 1, col::kPTHours);
    user.Type("2");
    user.PressKey(keys::kEnter);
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

TEST_F(LostWorkTest, NumbersTheQuoteCannotKeepAreRefusedWhereTheyAreTyped) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  AddRecord(2, "100", "BONNET R&I", "RA", 2.0);
  AddRecord(3, "140", "Roof panel", "R&R", 3.0);
  Stored();
  const std::vector<std::string> before = Records();
  // Each typed text, the cell, and how the estimator leaves it.
  struct Case {
    std::string typed;
    int col;
    std::string range;
  };
  const std::vector<Case> cases = {
      {std::string(310, '9'), col::kRAHours, "from -9,999.99 to 9,999.99"},
      {"-12345e", col::kRRHours, "from -9,999.99 to 9,999.99"}, // "e" dropped: -12345
      {"12345", col::kRate, "from 0.00 to 9,999.99"},
      {"55x", col::kRate, "from 0.00 to 9,999.99"},
  };
  for (const Case& c : cases) {
    runtime.Reset();
    Open(eEdit, [&](frmLabour& f) {
      auto& g = f.FGSelectedLabour;
      user.ClickCell(g, 1, c.col);
      user.Type(c.typed);
      const std::string shown = g.Text();
      // Enter, Tab, a click elsewhere and Close: each refused with the
      // message, the editor back on the cell with what was typed.
      for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt == 0) user.PressKey(keys::kEnter);
        if (attempt == 1) user.PressKey(keys::kTab);
        if (attempt == 2) user.ClickCell(g, 2, col::kDescription);
        if (attempt == 3) user.Click(f.cmdClose);
        ASSERT_TRUE(f.Visible()) << c.typed;
        EXPECT_EQ(g.Row(), 1);
        EXPECT_EQ(g.Col(), c.col);
        EXPECT_TRUE(f.T1.Visible() && f.T1.HasFocus()) << c.typed << " " << attempt;
        EXPECT_EQ(f.T1.Text(), shown);
        EXPECT_EQ(g.Text(), shown);
      }
      ASSERT_EQ(runtime.Messages().size(), 4u);
      const std::string& message = runtime.Messages()[0].prompt;
      EXPECT_NE(message.find("Labour item 100 \"BONNET R&I\" in row 1"), std::string::npos);
      EXPECT_NE(message.find(std::string("in \"") + (c.col == col::kRate      ? "R&R Rate"
                                                     : c.col == col::kRRHours ? "R&R"
                                                                              : "Repair")),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(c.range), std::string::npos) << message;
      // Escape takes the typing back; then Close stores the quote as it was.
      user.PressKey(keys::kEscape);
      user.Click(f.cmdClose);
      EXPECT_FALSE(f.Loaded());
    });
    EXPECT_EQ(Records(), before) << c.typed;
  }
  // A host's save call on a grid holding such a value is refused whole.
  Open(eEdit, [&](frmLabour& f) {
    f.FGSelectedLabour.TextMatrix(2, col::kRRHours, std::string(310, '9'));
    EXPECT_EQ(ErrorNumber([&] { forms.SaveLabourChanges(); }), err::kTypeMismatch);
    f.FGSelectedLabour.TextMatrix(2, col::kRRHours, "3.00");
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(Records(), before);
}

TEST_F(LostWorkTest, NegativeHoursMakeADeductionOnlyWhenTheEstimatorSaysSo) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  AddRecord(2, "140", "Roof panel", "R&R", 3.0);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    user.ClickCell(g, 2, col::kRRHours);
    user.Type("-2");
    user.PressKey(keys::kEnter); // asked; the default No goes back to the cell
    ASSERT_EQ(runtime.Messages().size(), 1u);
    EXPECT_EQ(runtime.Messages()[0].style,
              msgbox::kYesNo | msgbox::kQuestion | msgbox::kDefaultButton2);
    EXPECT_NE(runtime.Messages()[0].prompt.find("deduction"), std::string::npos);
    EXPECT_EQ(g.Col(), col::kRRHours);
    EXPECT_TRUE(f.T1.Visible());
    EXPECT_EQ(f.T1.Text(), "-2");
    runtime.QueueAnswer(msgbox::kYes);
    user.PressKey(keys::kEnter);
    EXPECT_EQ(g.TextMatrix(2, col::kRRHours), "-2.00");
    EXPECT_EQ(g.Col(), col::kRRReport);
    // Passing through the cell again does not ask again.
    user.ClickCell(g, 2, col::kRRHours);
    user.ClickCell(g, 1, col::kRRHours);
    EXPECT_EQ(runtime.Messages().size(), 2u);
    user.Click(f.cmdClose);
  });
  // Stored as a deduction: hidden from the editor from now on.
  quote->Find("ITEMID = 2", 0, data::adSearchForward, data::adBookmarkFirst);
  EXPECT_EQ(quote->Collect("tag").ToText(), "D");
  EXPECT_EQ(quote->Collect("rrhour").ToDouble(), -2);
}

TEST_F(LostWorkTest, TabInTheEditorKeepsTheCellAndMovesOnWithinTheGrid) {
  AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
  AddRecord(2, "100", "BONNET R&I", "RA", 2.0);
  Stored();
  Open(eEdit, [&](frmLabour& f) {
    auto& g = f.FGSelectedLabour;
    user.ClickCell(g, 1, col::kRAHours);
    user.Type("3");
    user.PressKey(keys::kTab);
    EXPECT_EQ(g.TextMatrix(1, col::kRAHours), "3.00");
    EXPECT_EQ(g.Col(), col::kRAReport);
    EXPECT_TRUE(g.HasFocus());
    user.Type(" "); // ticks the flag; never lands on Delete
    EXPECT_EQ(g.TextMatrix(1, col::kRAReport), labour::kTicked);
    EXPECT_EQ(g.Rows(), 2);
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(Records(), (std::vector<std::string>{"100 R&R 1.5", "100 RA 3"}));
}

} // namespace
} // namespace belvane::test
