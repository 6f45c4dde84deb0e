// The rules the labour and the parts editor share, each test run in both:
// numbers the quote cannot keep are refused where typed, a refused
// write-back changes nothing, view mode takes no edits, and the host's save
// call writes only while its editor is loaded.

#include "../error_number.hpp"
#include "../labour/labour_fixture.hpp"
#include "../parts/parts_fixture.hpp"

namespace belvane::test {
namespace {

// A number typed into row 1 that the quote cannot keep; "=" first: pasted
// whole rather than typed key by key.
struct NumberCase {
  std::string typed;
  int col;
  std::string title, range;
};

// Each editor as the shared tests drive it: two stored lines, a text, a
// number and a flag column of the lines' grid, and its own words.
struct Labour : LabourFixture {
  using Form = frmLabour;
  static constexpr int kText = col::kDescription, kNumber = col::kRRHours, kFlag = col::kRRReport;
  static constexpr int kId = col::kItemId1, kPriced = col::kRate;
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
            {"55x", col::kRate, "R&R Rate", "from 0.00 to 9,999.99"}};
  }
  void TwoLines() {
    AddRecord(1, "100", "BONNET R&I", "R&R", 1.5);
    AddRecord(2, "100", "BONNET R&I", "RA", 2.0);
    AddRecord(3, "140", "Roof panel", "R&R", 3.0);
    Stored();
  }
  long Save() { return forms.SaveLabourChanges(); }
  static bool IsLoaded() { return host::gbLabourFormLoaded; }
};

struct Parts : PartsFixture {
  using Form = parts::frmParts;
  static constexpr int kText = parts::col::sel::kDescription, kNumber = parts::col::sel::kQty;
  static constexpr int kFlag = parts::col::sel::kReport, kId = parts::col::sel::kItemId;
  static constexpr int kPriced = parts::col::sel::kMarkup;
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
  long Save() { return forms.SavePartsChanges(); }
  static bool IsLoaded() { return host::gbPartsFormLoaded; }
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
      // Escape takes the typing back; then Close stores the quote as it was.
      t.user.PressKey(keys::kEscape);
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

TYPED_TEST(BothEditors, TheHostsSaveCallWritesOnlyWhileTheEditorIsLoaded) {
  auto& t = *this;
  t.TwoLines();
  const std::vector<std::string> before = t.Records();
  EXPECT_EQ(t.Save(), 0); // before any session: nothing
  EXPECT_EQ(t.quote->StoredStatus(0), data::RecordStatus::Unchanged);
  std::vector<std::string> duringSave;
  t.Open(eEdit, [&](auto& f) {
    EXPECT_TRUE(TypeParam::IsLoaded());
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
}

} // namespace
} // namespace belvane::test
