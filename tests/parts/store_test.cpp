// The parts store: loading with repricing of prices made under the old
// markup, which records are shown, view mode, a load that fails, the three
// passes of the write-back and the running totals.

#include "error_number.hpp"
#include "host/frm_status.hpp"
#include "parts_fixture.hpp"

namespace belvane::test {
namespace {

class StoreTest : public PartsFixture {
protected:
  // The "Markup" texts of the selected grid, in row order.
  std::vector<std::string> LoadedPrices(EQuoteEditMode mode = eEdit) {
    std::vector<std::string> prices;
    Open(mode, [&](frmParts& f) {
      prices = Rows(f.FGSelectedParts, {sel::kMarkup});
      strip = f.RunningTotals();
      user.Close(f);
    });
    return prices;
  }
  std::string strip;
  static StoredPart Priced(int id, const std::string& mark, std::optional<double> unitcost,
                           std::optional<double> rrhour) {
    StoredPart p{id, "P" + std::to_string(id), "PART " + std::to_string(id)};
    p.mark = mark;
    p.unitcost = unitcost;
    p.rrhour = rrhour;
    return p;
  }
};

TEST_F(StoreTest, PricesMadeWithTheOldMarkupAreRepricedAndNoOthers) {
  // Old markups: new 25, used 18, recore 12, after-market 8; current ones
  // 30, 20, 15, 10.
  AddPart(Priced(1, "", 100, 125));      // old new markup: 130
  AddPart(Priced(2, "", 100, 120));      // another markup: kept
  AddPart(Priced(3, " ", 100, 125.004)); // a space is new; 25.004% reads as 25.00
  AddPart(Priced(4, "x", 100, 118));     // exchange takes the used markups
  AddPart(Priced(5, "U", 100, 118));
  AddPart(Priced(6, "C", 100, 112));
  AddPart(Priced(7, "Z", 100, 112)); // no type: the recore pair carried over
  AddPart(Priced(8, "A", 100, 108));
  AddPart(Priced(9, "A", 0, 55));       // no unit cost
  AddPart(Priced(10, "U", 1000, 1250)); // 25% is not the used rate
  Stored();
  EXPECT_EQ(LoadedPrices(),
            (std::vector<std::string>{"130.000", "120.000", "130.000", "120.000", "120.000",
                                      "115.000", "115.000", "110.000", "0.000", "1,250.000"}));
  // Told: in the strip, the first three by item number; to the host, each.
  EXPECT_NE(strip.find("\nRepriced with today's markups: P1 125.000 \u2192 130.000; P3 125.004 "
                       "\u2192 130.000; P4 118.000 \u2192 120.000 and 4 more"),
            std::string::npos)
      << strip;
  std::vector<std::string> told;
  for (const editor::PartRepricing& p : forms.PartsRepriced())
    told.push_back(p.itemId + " " + p.from + " " + p.to);
  EXPECT_EQ(told,
            (std::vector<std::string>{"1 125.000 130.000", "3 125.004 130.000", "4 118.000 120.000",
                                      "5 118.000 120.000", "6 112.000 115.000", "7 112.000 115.000",
                                      "8 108.000 110.000"}));
  // View mode shows the quote as stored, as the host and the printed quote do.
  EXPECT_EQ(LoadedPrices(eView)[0], "125.000");
  EXPECT_EQ(strip.find("Repriced"), std::string::npos);
  EXPECT_TRUE(forms.PartsRepriced().empty());
}

TEST_F(StoreTest, ATypeLetterOfNoTypeBeforeAnyOtherRecordUsesNoMarkup) {
  AddPart(Priced(1, "Z", 100, 100)); // 0% is the carried-over "old" rate 0: 100 * (1 + 0)
  AddPart(Priced(2, "Q", 100, 125)); // 25% is not 0: kept
  Stored();
  EXPECT_EQ(LoadedPrices(), (std::vector<std::string>{"100.000", "125.000"}));
}

TEST_F(StoreTest, NullPricesShowThePriceOfTheirTypeInsteadOfFailing) {
  AddPart(Priced(1, "U", 50, std::nullopt));           // 50 * 1.20
  AddPart(Priced(2, "", std::nullopt, 10));            // no unit cost: the price stays
  AddPart(Priced(3, "C", std::nullopt, std::nullopt)); // neither
  Stored();
  std::vector<std::string> rows;
  Open(eEdit, [&](frmParts& f) {
    rows = Rows(f.FGSelectedParts, {sel::kUnitPrice, sel::kMarkup});
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(rows, (std::vector<std::string>{"50.00|60.000", "|10.000", "|0.000"}));
  EXPECT_TRUE(runtime.Messages().empty());
  // Written back as shown: the empty unit cost as 0.
  EXPECT_EQ(Records()[1], "P2|PART 2|O||1|0|10||0|<Null>|1");
}

TEST_F(StoreTest, OnlyLiveRecordsAreShownAndHiddenOnesSurviveSaves) {
  // Shown; deleted; hidden by its tag; no tag; no DELITEM.
  AddPart({1, "P1", "SHOWN"});
  AddPart({.id = 2, .itemNo = "P2", .deleted = true});
  AddPart({.id = 3, .itemNo = "P3", .tag = "D"});
  AddPart({.id = 4, .itemNo = "P4", .tag = std::nullopt});
  AddPart({.id = 5, .itemNo = "P5", .deleted = std::nullopt});
  // A deleted record of an earlier session without an id goes with the
  // first save; one hidden by its tag stays.
  AddPart({.itemNo = "P6", .deleted = true});
  quote->Collect("ITEMID", data::Value());
  AddPart({.itemNo = "P7", .tag = "D"});
  quote->Collect("ITEMID", data::Value());
  Stored();
  Open(eEdit, [&](frmParts& f) {
    EXPECT_EQ(f.FGSelectedParts.Rows(), 2);
    EXPECT_EQ(f.FGSelectedParts.TextMatrix(1, sel::kDescription), "SHOWN");
    user.Click(f.cmdClose);
  });
  std::vector<std::string> items;
  for (quote->MoveFirst(); !quote->Eof(); quote->MoveNext())
    items.push_back(quote->Collect("itemno").ToText());
  EXPECT_EQ(items, (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5", "P7"}));
}

TEST_F(StoreTest, TheLoadStartsAtTheRecordSetsCurrentRecordAndViewModeWithoutTheCatalogue) {
  AddPart({1, "P1", "CLIP"});
  AddPart({2, "P100", "FRONT BUMPER BAR", "O", "", 1, 250.0, 325.0, "FB-1001", 1, "A"});
  AddPart({3, "P3", "CLIP"});
  Stored();
  quote->MoveNext();
  std::vector<std::string> rows;
  Open(eView, [&](frmParts& f) {
    rows = Rows(f.FGSelectedParts);
    EXPECT_EQ(f.FGSelectedParts.Col(), sel::kItemNo);
    EXPECT_EQ(Rows(f.FGParts), std::vector<std::string>{"||||||"});
    EXPECT_EQ(f.LV1.ItemCount(), 0);
  });
  EXPECT_EQ(rows,
            (std::vector<std::string>{"P100|FRONT BUMPER BAR|O||1|250.00|325.000|FB-1001|R|A|2",
                                      "P3|CLIP|O||1|100.00|130.000||£||3"}));
}

TEST_F(StoreTest, TheWriteBackUpdatesAppendsAndDeletes) {
  AddPart({1, "P1", "KEPT L/H", "L", "U", 2, 100, 120, "PN-1", 1, "B"});
  AddPart({2, "P2", "REMOVED"});
  AddPart({3, "P3", "BLANKED"});
  Stored();
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    // Row 1: cells emptied; row 3: description blanked; row 2: deleted.
    g.TextMatrix(1, sel::kQty, "");
    g.TextMatrix(1, sel::kUnitPrice, "");
    g.TextMatrix(1, sel::kMarkup, " ");
    g.TextMatrix(1, sel::kRev, "");
    g.TextMatrix(1, sel::kPartNo, "  PN-1A ");
    g.TextMatrix(1, sel::kReport, "?"); // neither tick: report_on left alone
    g.TextMatrix(3, sel::kDescription, "  ");
    user.ClickCell(g, 2, sel::kItemNo);
    user.Click(f.cmdDelete);
    // A new part typed by hand.
    g.AddItem("N1\tHAND MADE\tO\tA\t3\t1,234.50\t1,358.000\t\t£");
    EXPECT_EQ(forms.SavePartsChanges(), 0);
    EXPECT_EQ(forms.SavePartsChanges(), 0); // twice: the same as once
    const auto once = Records();
    user.Click(f.cmdClose);
    EXPECT_EQ(Records(), once);
  });
  EXPECT_EQ(Records(), (std::vector<std::string>{
                           "N1|HAND MADE|O|A|3|1234.5|1358||0|<Null>|1",
                           "P1|KEPT L/H|L|U|0|0|0|PN-1A|1|<Null>|1",
                       }));
  // The new record carries the session's quote, category and flags.
  EXPECT_EQ(Fields("itemno = 'N1'", {"ITEMID", "qtnno", "subquote", "Category", "DELITEM", "tag"}),
            "<Null>|Q2001|0|PRT|False|1");
  EXPECT_EQ(quote->StoredStatus(1), data::RecordStatus::Deleted);
  EXPECT_EQ(quote->StoredStatus(2), data::RecordStatus::Deleted);
}

TEST_F(StoreTest, RunningTotalsFollowPricesAndLeaveReportOnlyPartsOut) {
  AddPart({1, "P100", "FRONT BUMPER BAR"}); // 1 at 100.00, 130.000 with markup
  Stored();
  Open(eEdit, [&](frmParts& f) {
    EXPECT_EQ(f.RunningTotals(), "Parts at cost 100.00    With markup 130.00    Margin 30.00");
    user.ClickCell(f.FGSelectedParts, 1, sel::kQty);
    user.Type("3");
    EXPECT_DOUBLE_EQ(f.Totals().Margin(), 90); // as typed
    user.PressKey(forms::keys::kEnter);
    user.ClickCell(f.FGSelectedParts, 1, sel::kReport);
    user.PressKey(forms::keys::kSpace); // report only: not charged
    EXPECT_DOUBLE_EQ(f.Totals().sell, 0);
    runtime.QueueAnswer(forms::msgbox::kNo);
  });
}

// (View mode shows the sort of a load that succeeds.)
TEST_F(StoreTest, ALoadThatFailsUnloadsAndSortsToo) {
  // A damaged unit cost.
  auto loose = std::make_shared<data::Recordset>();
  for (const char* f : {"ITEMID", "DELITEM", "tag", "ItemNo", "Script", "SIDE", "MARK", "QTY",
                        "unitcost", "rrhour", "partno", "report_on", "rev"})
    loose->Fields().Append(f, data::DataType::Variant);
  loose->Open();
  loose->AppendLoaded(
      {int32_t{1}, false, "1", "P1", "X", "O", "", 1.0, "abc", 1.0, "", int16_t{0}, {}});
  loose->MoveFirst();
  quote = loose;
  EXPECT_EQ(ErrorNumber([&] { Open(eEdit); }), err::kTypeMismatch);
  EXPECT_EQ(quote->Sort(), "itemno ASC");
  EXPECT_FALSE(host::StatusBox().Loaded());
  runtime.Reset(); // the unused script
}

} // namespace
} // namespace belvane::test
