// The rules the labour and the parts editor share, each test run in both:
// numbers the quote cannot keep are refused where typed, a refused
// write-back changes nothing, view mode takes no edits, the status box and
// the host's save call, deleting lines, the close box's question, the text
// search and Browse, the add and access keys, the catalogue's record sets
// read by field name, and the description's room for the scroll bar.

#include "../error_number.hpp"
#include "../labour/labour_fixture.hpp"
#include "../parts/parts_fixture.hpp"
#include "host/frm_status.hpp"
#include "text/number.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>

namespace belvane::test {
namespace {

// A number typed into row 1 that the quote cannot keep; "=" first: pasted
// whole rather than typed key by key.
struct NumberCase {
  std::string typed;
  int col;
  std::string title, range;
};
// A text search: what is typed, the rows found, the greys of the first (as
// Greys).
struct SearchCase {
  std::string typed;
  std::vector<std::string> rows;
  std::string greys = "-----";
};

// Each editor as the shared tests drive it: two stored lines, a text, a
// number and a flag column of the lines' grid, and its own words.
struct Labour : LabourFixture {
  using Form = frmLabour;
  static constexpr int kText = col::kDescription, kNumber = col::kRRHours, kFlag = col::kRRReport;
  static constexpr int kId = col::kItemId1, kPriced = col::kRate;
  // A column that takes no typing, and the line's first cell that does
  // after its description.
  static constexpr int kUntyped = col::kAllow, kFirstTyped = col::kRRHours;
  static constexpr const char* kLine1 = "Labour item 100 \"BONNET R&I\" in row 1";
  static constexpr const char* kRefused =
      "Labour item 140 \"Roof panel\" in row 1: \"cheap\" in \"R&R Rate\" is not an hourly rate";
  static forms::FlexGrid& Lines(Form& f) { return f.FGSelectedLabour; }
  static std::vector<forms::Control*> Editing(Form& f) {
    return {&f.txtSearch, &f.T1, &f.cmdDelete, &f.FGLabourItems(0), &f.optSchedule(0)};
  }
  static std::vector<NumberCase> NumberCases() {
    return {{std::string(310, '9'), col::kRAHours, "Repair", "from -9,999.99 to 9,999.99"},
            {"-12345e", col::kRRHours, "R&R", "from -9,999.99 to 9,999.99"}, // "e" dropped
            {"12345", col::kRate, "R&R Rate", "from 0.00 to 9,999.99"},
            {"=55x", col::kRate, "R&R Rate", "from 0.00 to 9,999.99"}};
  }
  void TwoLines() {
    AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
    AddRecord(2, "100", "BONNET R&I", "RA", 2.0);
    AddRecord(3, "140", "Roof panel", "R&R", 3.0);
    Stored();
  }
  // Stored hours beyond what can be typed, and a figure typed beyond them.
  void BeyondLimits() {
    AddRecord(1, "100", "BONNET R&I", "R&R", 12000.0);
    AddRecord(3, "140", "Roof panel", "R&R", 3.0);
    Stored();
  }
  static constexpr int kBeyond = col::kRRHours;
  static constexpr const char* kBeyondShown = "12,000.00";
  static constexpr const char* kBeyondTyped = "12001";
  static constexpr const char* kBeyondCounted = "Labour 12,004.00 h  660,220.00";
  // Twelve and a half typed there under a decimal comma, as stored.
  static constexpr const char* kTwelveAndAHalf = "100 R&R 12.5";
  long Save() { return forms.SaveLabourChanges(); }
  static bool IsLoaded() { return host::gbLabourFormLoaded; }
  static forms::FlexGrid& Available(Form& f) { return f.FGLabourItems(0); }
  static forms::CommandButton& Browse(Form& f) { return f.cmdBrowse; }
  static constexpr const char* kOpening = "Opening Labour...";
  static constexpr const char* kQuestion = "Save the changes to this quote's labour lines?|Labour";
  static constexpr const char* kKeys = "Labour editor keys";
  static constexpr const char* kSearched = "Labour Search Result";
  static constexpr const char* kBrowsing = "Available Labour Item";
  static constexpr const char* kNotFound = "No labour record found|Labour item search";
  static constexpr const char* kField = "rrhour";
  static std::vector<SearchCase> Searches() {
    const std::string bar = "110|FRONT BUMPER BAR|2.25||1,234.50|5|2";
    return {{"  bumper ", {bar}, "---g-"}, {"10", {"100|BONNET R&I|1.50||0.80|7|1", bar}}};
  }
  // Enter on the R&R hours of item 110 adds all of it; "bonnet": item 100.
  static constexpr int kHours = col::kRRHours;
  static constexpr const char* kAdded = "110|FRONT BUMPER BAR|2.25|£||£|1,234.50";
  static constexpr size_t kAddedRecords = 3;
  static constexpr bool kTenthAddedNarrows = false; // the eleventh does
  static constexpr const char* kLine2 = "Roof panel";
  static constexpr long kLine1Records = 2;
  // `n` stored lines and `n` schedule items.
  void Many(int n) {
    std::vector<CatalogueItem> items;
    for (int i = 0; i < n; ++i) {
      AddRecord(100 + i, std::to_string(100 + i), "L", "R&R", 1.0);
      items.push_back({0, "N1", std::to_string(500 + i), "  ITEM  ", "1", "1", 7});
    }
    Stored();
    BuildCatalogue(items);
  }
};

struct Parts : PartsFixture {
  using Form = parts::frmParts;
  static constexpr int kText = parts::col::sel::kDescription, kNumber = parts::col::sel::kQty;
  static constexpr int kFlag = parts::col::sel::kReport, kId = parts::col::sel::kItemId;
  static constexpr int kPriced = parts::col::sel::kMarkup;
  static constexpr int kUntyped = parts::col::sel::kSide, kFirstTyped = parts::col::sel::kType;
  static constexpr const char* kLine1 = "Part P100 \"FRONT BUMPER BAR\" in row 1";
  static constexpr const char* kRefused =
      "Part P140 \"HEADLAMP\" in row 1: \"cheap\" in \"Markup\"";
  static forms::FlexGrid& Lines(Form& f) { return f.FGSelectedParts; }
  static std::vector<forms::Control*> Editing(Form& f) {
    return {&f.txtSearch, &f.T1, &f.cmdDelete, &f.FGParts, &f.LV1, &f.CB1, &f.cmdSearch(0)};
  }
  static std::vector<NumberCase> NumberCases() {
    using namespace parts::col::sel;
    return {{"99999999999", kQty, "Qty", "whole number from 0 to 9,999"},
            {std::string(310, '9'), kUnitPrice, "U.Price", "from 0.00 to 999,999.99"},
            {"=-12.5e3", kMarkup, "Markup", "from 0.000 to 9,999,999.999"},
            {"=1.5", kQty, "Qty", "whole number from 0 to 9,999"}};
  }
  void TwoLines() { TwoParts(); }
  // A stored credit part of 12,000, and a price typed beyond what can be.
  void BeyondLimits() {
    AddPart({1, "P100", "CREDIT", "O", "", 12000, -50.0, -65.0});
    AddPart({2, "P140", "HEADLAMP", "O", "U", 2, 300.0, 360.0, "HL-9"});
    Stored();
  }
  static constexpr int kBeyond = parts::col::sel::kUnitPrice;
  static constexpr const char* kBeyondShown = "-50.00";
  static constexpr const char* kBeyondTyped = "1000000";
  static constexpr const char* kBeyondCounted = "Parts at cost -598,800.00";
  static constexpr const char* kTwelveAndAHalf = "P100|FRONT BUMPER BAR|O||1|12.5|16.25|";
  long Save() { return forms.SavePartsChanges(); }
  static bool IsLoaded() { return host::gbPartsFormLoaded; }
  static forms::FlexGrid& Available(Form& f) { return f.FGParts; }
  static forms::CommandButton& Browse(Form& f) { return f.cmdSearch(1); }
  static constexpr const char* kOpening = "Opening Parts...";
  static constexpr const char* kQuestion = "Save the changes to this quote's parts?|Parts";
  static constexpr const char* kKeys = "Parts editor keys";
  static constexpr const char* kSearched = "Parts Search Result";
  static constexpr const char* kBrowsing = "Available Parts";
  static constexpr const char* kNotFound = "No part record found|Part search";
  static constexpr const char* kField = "Group";
  static std::vector<SearchCase> Searches() {
    return {
        {"  bumper ",
         {"P100|FRONT BUMPER BAR|O|1|250.00|FB-1001|1", "P120|REAR BUMPER COVER|o|2|99.90||4",
          "G1|Bumper bolt kit|O|1|0.00||7"}},
        {"p11",
         {"P110|L/H FRONT GUARD|L|1|1,234.50|FG-22L|2", "P111|R/H FRONT GUARD|R|1|0.00|FG-22R|3"}}};
  }
  static constexpr int kHours = parts::col::cat::kUnitPrice;
  static constexpr const char* kAdded = "P110|L/H FRONT GUARD|L||1|1,234.50|1,604.850|FG-22L|£";
  static constexpr size_t kAddedRecords = 2;
  static constexpr bool kTenthAddedNarrows = true;
  static constexpr const char* kLine2 = "HEADLAMP";
  static constexpr long kLine1Records = 1;
  void Many(int n) {
    std::vector<VehiclePart> parts;
    for (int i = 1; i <= n; ++i) {
      AddPart({i, "Q" + std::to_string(i), "PART " + std::to_string(i)});
      parts.push_back({"P" + std::to_string(i), std::nullopt, "  ITEM  ", "O"});
    }
    Stored();
    BuildCatalogue(parts, {});
  }
};

template <class Editor> class BothEditors : public Editor {};
using Editors = ::testing::Types<Labour, Parts>;
TYPED_TEST_SUITE(BothEditors, Editors);

TYPED_TEST(BothEditors, NumbersTheQuoteCannotKeepAreRefusedWhereTheyAreTyped) {
  auto& t = *this;
  t.TwoLines();
  const std::vector<std::string> before = t.Records();
  for (const NumberCase& c : TypeParam::NumberCases()) {
    t.runtime.Reset();
    t.Open(eEdit, [&](auto& f) {
      auto& g = TypeParam::Lines(f);
      t.user.ClickCell(g, 1, c.col);
      if (c.typed[0] == '=') {
        t.user.PressKey(keys::kF2);
        f.T1.Text(c.typed.substr(1));
      } else {
        t.user.Type(c.typed);
      }
      const std::string shown = g.Text();
      // Enter, Tab, a click elsewhere and Close: each refused with the
      // message, the editor back on the cell with what was typed.
      for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt == 0) t.user.PressKey(keys::kEnter);
        if (attempt == 1) t.user.PressKey(keys::kTab);
        if (attempt == 2) t.user.ClickCell(g, 2, TypeParam::kText);
        if (attempt == 3) t.user.Click(f.cmdClose);
        ASSERT_TRUE(f.Visible()) << c.typed;
        EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(1, c.col)) << c.typed << " " << attempt;
        EXPECT_TRUE(f.T1.Visible() && f.T1.HasFocus()) << c.typed << " " << attempt;
        EXPECT_EQ(f.T1.Text(), shown);
        EXPECT_EQ(g.Text(), shown);
      }
      ASSERT_EQ(t.runtime.Messages().size(), 4u);
      const std::string& message = t.runtime.Messages()[0].prompt;
      for (const std::string& part : {std::string(TypeParam::kLine1), "in \"" + c.title, c.range})
        EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
      // Escape takes the typing back and closes the editor: the cell shows
      // what it keeps, current, and the next digit types afresh.
      const std::string kept = g.Tag();
      t.user.PressKey(keys::kEscape);
      EXPECT_TRUE(!f.T1.Visible() && g.Text() == kept && t.Highlighted(g, 1, c.col));
      t.user.Type("2");
      EXPECT_EQ(f.T1.Text(), "2");
      t.user.PressKey(keys::kEscape);
      // Close stores the quote as it was.
      t.user.Click(f.cmdClose);
      EXPECT_FALSE(f.Loaded());
    });
    EXPECT_EQ(t.Records(), before) << c.typed;
  }
  // A host's save call on a grid holding such a value is refused whole.
  t.Open(eEdit, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    const std::string kept = g.TextMatrix(2, TypeParam::kNumber);
    g.TextMatrix(2, TypeParam::kNumber, std::string(310, '9'));
    EXPECT_EQ(ErrorNumber([&] { t.Save(); }), err::kTypeMismatch);
    g.TextMatrix(2, TypeParam::kNumber, kept);
    t.user.Click(f.cmdClose);
  });
  EXPECT_EQ(t.Records(), before);
}

TYPED_TEST(BothEditors, AStoredValueBeyondWhatCanBeTypedIsKeptWhileUnchanged) {
  auto& t = *this;
  t.BeyondLimits();
  const std::vector<std::string> before = t.Records();
  t.Open(eEdit, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    // Entered and left, by a click or through the editor: never refused.
    t.user.ClickCell(g, 1, TypeParam::kBeyond);
    t.user.PressKey(keys::kF2);
    t.user.PressKey(keys::kEnter);
    t.user.ClickCell(g, 1, TypeParam::kBeyond);
    t.user.ClickCell(g, 2, TypeParam::kNumber);
    t.user.Type("4\n");
    EXPECT_EQ(g.TextMatrix(1, TypeParam::kBeyond), TypeParam::kBeyondShown);
    EXPECT_TRUE(t.runtime.Messages().empty()) << t.runtime.Messages()[0].prompt;
    // The strip counts it; a figure typed over it is still refused, and
    // counts nothing.
    EXPECT_NE(f.RunningTotals().find(TypeParam::kBeyondCounted), std::string::npos);
    t.user.ClickCell(g, 1, TypeParam::kBeyond);
    t.user.Type(std::string(TypeParam::kBeyondTyped) + "\n");
    EXPECT_EQ(t.runtime.Messages().size(), 1u);
    EXPECT_EQ(f.RunningTotals().find(TypeParam::kBeyondCounted), std::string::npos);
    t.user.PressKey(keys::kEscape);
    t.user.PressKey(keys::kEnter);
    t.user.Click(f.cmdClose);
    EXPECT_FALSE(f.Loaded());
  });
  // The other line's edit is stored, the stored value as it stood.
  const std::vector<std::string> after = t.Records();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
}

// Under a decimal comma the comma types the fraction and a point is a group
// separator: at a group boundary or refused, never read as another number.
TYPED_TEST(BothEditors, UnderADecimalCommaAMisplacedSeparatorIsRefused) {
  auto& t = *this;
  t.TwoLines();
  std::optional<text::ScopedNumberLocale> german(text::NumberLocale{",", "."});
  t.Open(eEdit, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    t.user.ClickCell(g, 1, TypeParam::kBeyond);
    t.user.Type("1.25\n");
    EXPECT_EQ(t.runtime.Messages().size(), 1u); // the editor back on it
    f.T1.Text("12,5");
    t.user.PressKey(keys::kEnter);
    EXPECT_EQ(g.TextMatrix(1, TypeParam::kBeyond), "12,50");
    t.user.Click(f.cmdClose);
  });
  german.reset();
  EXPECT_EQ(t.Records()[0].rfind(TypeParam::kTwelveAndAHalf, 0), 0u) << t.Records()[0];
}

// After a host's save during the session every save stores every line,
// whatever the earlier one deleted or appended and whatever the host did in
// between (here: stored the record set, giving its new records ids).
TYPED_TEST(BothEditors, EverySaveAfterASaveDuringTheSessionStoresEveryLine) {
  auto& t = *this;
  t.TwoLines();
  const std::vector<std::string> before = t.Records();
  auto storeAsTheHostDoes = [&] {
    data::Recordset& q = *t.quote;
    const size_t id = *q.Fields().IndexOf("ITEMID");
    for (size_t r = 0; r < q.StoredCount(); ++r)
      if (q.StoredStatus(r) == data::RecordStatus::New) q.StoredAssign(r, id, int32_t(100 + r));
    q.AcceptChanges();
  };
  t.Open(eEdit, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    // A description blanked (its records deleted by the save), then typed again.
    const std::string description = g.TextMatrix(1, TypeParam::kText);
    t.user.ClickCell(g, 1, TypeParam::kText);
    t.user.PressKey(keys::kF2);
    f.T1.Text("");
    t.user.PressKey(keys::kEnter);
    EXPECT_EQ(t.Save(), 0);
    t.user.ClickCell(g, 1, TypeParam::kText);
    t.user.Type(description + "\n");
    // A line deleted, saved and taken back.
    t.user.ClickCell(g, 2, TypeParam::kText);
    t.user.Click(f.cmdDelete);
    EXPECT_EQ(t.Save(), 0);
    t.user.PressKey('Z', forms::kCtrlMask);
    EXPECT_EQ(t.Save(), 0);
    storeAsTheHostDoes();
    t.user.Click(f.cmdClose);
    EXPECT_FALSE(f.Loaded());
  });
  EXPECT_THAT(t.Records(), ::testing::UnorderedElementsAreArray(before));
}

// Ctrl+Z and Ctrl+Y keep the estimator's column (never the item number,
// whose text the next key would replace); one that takes no typing lands on
// the line's first typed cell after the description.
TYPED_TEST(BothEditors, UndoAndRedoKeepTheEstimatorsColumn) {
  auto& t = *this;
  t.TwoLines();
  t.Open(eEdit, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    auto press = [&](char key) {
      t.user.PressKey(key, forms::kCtrlMask);
      return std::pair(g.Row(), g.Col());
    };
    t.user.ClickCell(g, 1, TypeParam::kNumber);
    t.user.Click(f.cmdDelete);
    EXPECT_EQ(press('Z'), std::pair(1, TypeParam::kNumber));
    EXPECT_TRUE(t.Highlighted(g, 1, TypeParam::kNumber) && g.Rows() == 3);
    EXPECT_EQ(press('Y'), std::pair(1, TypeParam::kNumber));
    g.SetCurrentCell(1, TypeParam::kUntyped); // (the labour lines' "Allow" has no width)
    EXPECT_EQ(press('Z'), std::pair(1, TypeParam::kFirstTyped));
    // End (with Ctrl too) and Right stop at the last column shown: the
    // internal ones (ids, revision) never come into view.
    for (int shift : {0, forms::kCtrlMask}) {
      t.user.PressKey(keys::kEnd, shift);
      t.user.PressKey(keys::kRight);
      EXPECT_EQ(g.Col(), forms::LastShownCol(g));
      EXPECT_EQ(g.LeftCol(), 0);
    }
    EXPECT_LT(forms::LastShownCol(g), TypeParam::kId);
    t.user.Click(f.cmdClose);
  });
}

TYPED_TEST(BothEditors, ARefusedWriteBackChangesNothingAndSaysWhichCell) {
  // (The all-or-nothing write-back itself is the editor pieces' test.)
  auto& t = *this;
  t.TwoLines();
  const std::vector<std::string> before = t.Records();
  t.Open(eEdit, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    t.user.ClickCell(g, 1, TypeParam::kText);
    t.user.Click(f.cmdDelete); // a removal that must not happen either
    const std::string price = g.TextMatrix(1, TypeParam::kPriced);
    g.TextMatrix(1, TypeParam::kPriced, "cheap");
    t.user.Click(f.cmdClose);
    EXPECT_TRUE(f.Loaded());
    EXPECT_EQ(t.Records(), before);
    EXPECT_EQ(t.quote->StoredStatus(0), data::RecordStatus::Unchanged);
    ASSERT_EQ(t.runtime.UnhandledErrors().size(), 1u);
    const std::string said = t.runtime.UnhandledErrors()[0].description;
    EXPECT_NE(said.find(TypeParam::kRefused), std::string::npos) << said;
    t.runtime.Reset();
    // A line whose stored record has gone is refused too, named by its id.
    g.TextMatrix(1, TypeParam::kPriced, price);
    const std::string id = g.TextMatrix(1, TypeParam::kId);
    g.TextMatrix(1, TypeParam::kId, "77");
    std::string named;
    EXPECT_EQ(ErrorNumber([&] { t.Save(); }, &named), err::kNoCurrentRecord);
    EXPECT_NE(named.find("ItemID"), std::string::npos) << named;
    EXPECT_EQ(t.Records(), before);
    g.TextMatrix(1, TypeParam::kId, id);
    t.user.Click(f.cmdClose); // corrected
  });
  EXPECT_EQ(t.Records().size(), 1u);
}

TYPED_TEST(BothEditors, ViewModeTakesNoEdits) {
  auto& t = *this;
  t.TwoLines();
  const std::vector<std::string> before = t.Records();
  t.Open(eView, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    EXPECT_EQ(f.DeletedItems(), nullptr);
    for (forms::Control* c : TypeParam::Editing(f))
      EXPECT_FALSE(c->IsEnabled()) << c->Name();
    EXPECT_TRUE(g.Enabled() && f.cmdClose.Enabled());
    // Keys, clicks and double clicks change nothing.
    const std::string row = t.RowText(g, 1);
    t.user.ClickCell(g, 1, TypeParam::kNumber);
    t.user.Type("5");
    t.user.PressKey(keys::kBack);
    t.user.PressKey(keys::kF2);
    t.user.DoubleClickCell(g, 1, TypeParam::kText);
    t.user.ClickCell(g, 1, TypeParam::kFlag);
    t.user.PressKey(keys::kSpace);
    t.user.DoubleClickCell(g, 1, TypeParam::kFlag);
    EXPECT_FALSE(f.T1.Visible());
    EXPECT_EQ(t.RowText(g, 1), row);
    // Even a cell changed by code is not written back.
    g.TextMatrix(1, TypeParam::kNumber, "9");
    t.Save();
    EXPECT_TRUE(t.user.Click(f.cmdClose));
    EXPECT_FALSE(f.Loaded());
  });
  EXPECT_EQ(t.Records(), before);
  EXPECT_EQ(t.quote->StoredStatus(0), data::RecordStatus::Unchanged);
  EXPECT_EQ(t.quote->Sort(), "itemno ASC");
  EXPECT_TRUE(t.runtime.Messages().empty());
}

TYPED_TEST(BothEditors, TheStatusBoxShowsTheOpeningAndTheHostsSaveCallWritesWhileLoaded) {
  auto& t = *this;
  t.TwoLines();
  const std::vector<std::string> before = t.Records();
  EXPECT_EQ(t.Save(), 0); // before any session: nothing
  EXPECT_EQ(t.quote->StoredStatus(0), data::RecordStatus::Unchanged);
  std::vector<std::string> duringSave;
  std::string status;
  t.Open(eEdit, [&](auto& f) {
    EXPECT_TRUE(TypeParam::IsLoaded());
    // Opened with the status box and the busy pointer, on the first line.
    status = host::StatusBox().lblMsg.Caption();
    auto& g = TypeParam::Lines(f);
    EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(1, int(TypeParam::kText)));
    EXPECT_FALSE(TypeParam::Browse(f).IsEnabled());
    TypeParam::Lines(f).TextMatrix(1, TypeParam::kNumber, "4");
    EXPECT_EQ(t.Save(), 0);
    duringSave = t.Records();
    TypeParam::Lines(f).TextMatrix(1, TypeParam::kNumber, "5");
    t.runtime.QueueAnswer(msgbox::kNo); // the close box: not saved
  });
  EXPECT_NE(duringSave, before);
  EXPECT_FALSE(TypeParam::IsLoaded());
  EXPECT_EQ(t.Save(), 0); // after: nothing
  EXPECT_EQ(t.Records(), duringSave);
  EXPECT_EQ(status, TypeParam::kOpening);
  EXPECT_FALSE(host::StatusBox().Loaded());
  EXPECT_EQ(t.runtime.MousePointerHistory(), (std::vector<int>{11, 11, 0, 0}));
}

TYPED_TEST(BothEditors, DeletingALineRecordsItsStoredRecordsAndANewLineLeavesNoTrace) {
  auto& t = *this;
  t.TwoLines();
  t.Open(eEdit, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    auto& deleted = *f.DeletedItems();
    t.user.ClickCell(g, 1, TypeParam::kText);
    t.user.Click(f.cmdDelete);
    EXPECT_TRUE(g.HasFocus() && g.Rows() == 2 && t.Highlighted(g, 1, TypeParam::kText));
    EXPECT_EQ(deleted.RecordCount(), TypeParam::kLine1Records);
    // Escape restores the text of the line now current, not the deleted one.
    t.user.PressKey(keys::kF2);
    t.user.Type("X");
    t.user.PressKey(keys::kEscape);
    EXPECT_EQ(f.T1.Text(), TypeParam::kLine2);
    t.user.DoubleClickCell(TypeParam::Available(f), 3, TypeParam::kText);
    t.user.PressKey(keys::kEnter);
    ASSERT_EQ(g.Rows(), 3);
    t.user.ClickCell(g, 2, TypeParam::kText);
    t.user.Click(f.cmdDelete); // added in this session: no trace
    EXPECT_EQ(deleted.RecordCount(), TypeParam::kLine1Records);
    t.user.Click(f.cmdDelete); // the only line: the empty placeholder stays
    EXPECT_EQ(g.Rows(), 2);
    EXPECT_EQ(t.RowText(g, 1).find_first_not_of('|'), std::string::npos);
    EXPECT_EQ(deleted.RecordCount(), TypeParam::kLine1Records + 1);
    t.user.Click(f.cmdClose);
  });
  EXPECT_TRUE(t.Records().empty());
}

TYPED_TEST(BothEditors, TheCloseBoxAsksBeforeItDiscardsEdits) {
  auto& t = *this;
  // Each answer, with a number still in the editor: No discards it, the
  // default Yes writes as Close writes, Cancel leaves the editor open.
  for (std::optional<int> answer : {std::optional<int>(msgbox::kNo), std::optional<int>(),
                                    std::optional<int>(msgbox::kCancel)}) {
    t.quote = data::QuoteStore::NewItemRecordset();
    t.TwoLines();
    const std::vector<std::string> before = t.Records();
    t.runtime.Reset();
    t.Open(eEdit, [&](auto& f) {
      t.user.ClickCell(TypeParam::Lines(f), 1, TypeParam::kNumber);
      t.user.Type("4");
      if (answer) t.runtime.QueueAnswer(*answer);
      t.user.Close(f);
      if (answer == msgbox::kCancel) {
        EXPECT_TRUE(f.Visible() && f.T1.Visible()); // the edit in hand
        t.user.Click(f.cmdClose);                   // its own Close writes
      }
    });
    ASSERT_EQ(t.runtime.Messages().size(), 1u);
    const auto& m = t.runtime.Messages()[0];
    EXPECT_EQ(m.prompt + "|" + m.title, TypeParam::kQuestion);
    EXPECT_EQ(m.style, msgbox::kYesNoCancel | msgbox::kQuestion);
    EXPECT_EQ(t.Records() == before, answer == msgbox::kNo);
  }
  // Nothing edited, or view mode: no question (F1 shows the keys).
  t.runtime.Reset();
  t.Open(eEdit, [&](auto& f) { t.user.Close(f); });
  t.Open(eView, [&](auto& f) {
    TypeParam::Lines(f).TextMatrix(1, TypeParam::kNumber, "9");
    t.user.PressKey(keys::kF1);
    t.user.Close(f);
  });
  ASSERT_EQ(t.runtime.Messages().size(), 1u);
  EXPECT_EQ(t.runtime.Messages()[0].title, TypeParam::kKeys);
  // A deletion is an edit, even when the lines look as loaded again.
  t.Open(eEdit, [&](auto& f) {
    auto& g = TypeParam::Lines(f);
    std::string line = t.RowText(g, 1);
    t.user.ClickCell(g, 1, TypeParam::kText);
    t.user.Click(f.cmdDelete);
    std::replace(line.begin(), line.end(), '|', '\t');
    g.AddItem(line, 1);
    t.runtime.QueueAnswer(msgbox::kNo);
    t.user.Close(f);
  });
  EXPECT_EQ(t.runtime.Messages().size(), 2u);
}

TYPED_TEST(BothEditors, TheTextSearchFindsNumbersAndWordsInAnyCaseAndBrowseGoesBack) {
  auto& t = *this;
  t.Open(eEdit, [&](auto& f) {
    auto& s = f.fgSearch;
    auto search = [&](const std::string& text) {
      t.user.Click(f.txtSearch);
      f.txtSearch.Text(text);
      t.user.PressKey(keys::kEnter);
    };
    search("   "); // blank: nothing at all
    EXPECT_FALSE(s.Visible() || TypeParam::Browse(f).Enabled());
    EXPECT_EQ(f.txtSearch.BackColor(), grid::kYellow);
    for (const SearchCase& c : TypeParam::Searches()) { // earlier results go
      search(c.typed);
      EXPECT_EQ(t.Rows(s), c.rows) << c.typed;
      EXPECT_EQ(t.Greys(s, 1, 4), c.greys) << c.typed;
    }
    EXPECT_TRUE(s.Visible() && TypeParam::Browse(f).Enabled());
    EXPECT_EQ(f.Label1.Caption(), TypeParam::kSearched);
    EXPECT_TRUE(t.runtime.Messages().empty());
    // Nothing found: said; the results hidden and emptied, Browse still on.
    search("zzz");
    ASSERT_EQ(t.runtime.Messages().size(), 1u);
    const auto& m = t.runtime.Messages()[0];
    EXPECT_EQ(m.prompt + "|" + m.title, TypeParam::kNotFound);
    EXPECT_EQ(m.style, msgbox::kCritical);
    EXPECT_FALSE(s.Visible());
    EXPECT_EQ(s.Rows(), 2);
    const int available = TypeParam::Available(f).Rows();
    search("bumper");
    t.user.Click(TypeParam::Browse(f));
    EXPECT_FALSE(s.Visible() || TypeParam::Browse(f).Enabled());
    EXPECT_EQ(f.Label1.Caption(), TypeParam::kBrowsing);
    EXPECT_EQ(f.txtSearch.Text(), ""); // the box no longer names a search
    EXPECT_EQ(f.txtSearch.BackColor(), grid::kCyan);
    EXPECT_EQ(TypeParam::Available(f).Rows(), available); // untouched
  });
}

TYPED_TEST(BothEditors, EnterOrInsertAddsTheCurrentItemOnceAndTheAccessKeysReachTheControls) {
  auto& t = *this;
  t.Open(eEdit, [&](auto& f) {
    auto& items = TypeParam::Available(f);
    auto& g = TypeParam::Lines(f);
    t.Alt('A');
    ASSERT_TRUE(items.HasFocus());
    auto add = [&](int row, int col, int key, int shift = 0) {
      t.user.ClickCell(items, row, col);
      t.user.PressKey(key, shift);
      return g.Rows();
    };
    EXPECT_EQ(add(2, TypeParam::kHours, keys::kEnter), 2); // the whole item, wherever the cell
    EXPECT_EQ(t.RowText(g, 1, TypeParam::kHours + 4), TypeParam::kAdded);
    EXPECT_EQ(add(2, TypeParam::kText, keys::kInsert), 2); // the same item: never twice
    EXPECT_EQ(add(3, TypeParam::kText, keys::kEnter, forms::kShiftMask), 2); // not an add key
    EXPECT_EQ(add(3, TypeParam::kText, keys::kInsert), 3);
    // The search results take Enter the same way.
    t.Alt('S');
    ASSERT_TRUE(f.txtSearch.HasFocus());
    t.user.Type("bonnet\r");
    t.Alt('A');
    ASSERT_TRUE(f.fgSearch.HasFocus());
    t.user.PressKey(keys::kEnter);
    EXPECT_EQ(g.Rows(), 4);
    ASSERT_TRUE(f.T1.Visible()); // the editor opened on the line added
    t.Alt('E');                  // closes it: the current cell is seen at once
    EXPECT_TRUE(g.HasFocus() && !f.T1.Visible() && t.Highlighted(g, g.Row(), g.Col()));
    t.Alt('D'); // Delete: the current line goes
    EXPECT_EQ(g.Rows(), 3);
    t.Alt('B'); // Browse: back to the available items
    EXPECT_FALSE(f.fgSearch.Visible());
    const forms::Control* focused = f.ActiveControl();
    t.Alt('B'); // Browse is off again: nothing happens
    t.Alt('Q'); // no control has Q: the key goes on to the focused control
    EXPECT_EQ(f.ActiveControl(), focused);
    t.Alt('C');
    EXPECT_FALSE(f.Loaded());
  });
  EXPECT_EQ(t.Records().size(), TypeParam::kAddedRecords);
}

TYPED_TEST(BothEditors, TheCataloguesRecordSetsAreReadByFieldNameAndNoneOrClosedIsPassedOver) {
  auto& t = *this;
  auto watching = t.Watch();
  using Shape = WatchingCatalogue::Shape;
  auto available = [&](Shape shape) {
    watching->shape = shape;
    t.runtime.Reset();
    std::vector<std::string> rows;
    t.Open(eEdit, [&](auto& f) { rows = t.Rows(TypeParam::Available(f)); });
    return rows;
  };
  const std::vector<std::string> asGiven = available(Shape::AsGiven);
  ASSERT_GE(asGiven.size(), 5u);
  EXPECT_EQ(watching->handed->State(), data::adStateClosed); // closed once read
  EXPECT_EQ(available(Shape::Reordered), asGiven);           // in another order, with one more
  EXPECT_TRUE(t.runtime.Messages().empty());
  for (Shape shape : {Shape::None, Shape::Closed}) { // no items, no message
    const std::vector<std::string> rows = available(shape);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].find_first_not_of('|'), std::string::npos) << rows[0];
    EXPECT_TRUE(t.runtime.Messages().empty());
  }
  // A field the editor reads is missing: it is named.
  watching->leftOut = TypeParam::kField;
  available(Shape::Reordered);
  ASSERT_EQ(t.runtime.Messages().size(), 1u);
  const std::string named = std::string("no field \"") + TypeParam::kField + "\"";
  EXPECT_NE(t.runtime.Messages()[0].prompt.find(named), std::string::npos);
}

TYPED_TEST(BothEditors, TheDescriptionMakesRoomForTheScrollBar) {
  auto& t = *this;
  std::map<int, std::pair<int, int>> widths; // the lines', the available items'
  for (int n : {9, 10}) {
    t.quote = data::QuoteStore::NewItemRecordset();
    t.Many(n); // n stored lines, n available items
    t.Open(eEdit, [&](auto& f) {
      auto& g = TypeParam::Lines(f);
      auto width = [&] { return g.ColWidth(TypeParam::kText); };
      widths[n] = {width(), TypeParam::Available(f).ColWidth(TypeParam::kText)};
      EXPECT_EQ(TypeParam::Available(f).TextMatrix(1, TypeParam::kText), "ITEM"); // trimmed
      if (n == 10) return;
      const int wide = width();
      for (int added : {1, 2}) { // the tenth or the eleventh line added narrows
        t.user.DoubleClickCell(TypeParam::Available(f), added, TypeParam::kText);
        t.user.PressKey(keys::kEnter);
        EXPECT_EQ(width(), added == 2 || TypeParam::kTenthAddedNarrows ? wide - 240 : wide);
      }
      t.user.Click(f.cmdDelete); // left with ten lines: wider
      EXPECT_EQ(g.Rows(), 11);
      EXPECT_EQ(width(), wide);
      t.user.Click(f.cmdDelete); // with nine: no change
      EXPECT_EQ(width(), wide);
    });
  }
  EXPECT_EQ(widths[10].first, widths[9].first - 240);
  EXPECT_EQ(widths[10].second, widths[9].second - 240);
}

} // namespace
} // namespace belvane::test
