// The available parts (the model's catalogue number, deciphered names,
// numbers and groups, the side in front of the description, general parts
// items), the load's own error reports, adding a part by double click, and
// the diagram group search.

#include "db/sqlite_db.hpp"
#include "diagram/frm_butterfly.hpp"
#include "parts_fixture.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace belvane::test {
namespace {

using CatalogueTest = PartsFixture;

TEST_F(CatalogueTest, TheAvailablePartsAreTheVehiclesThenTheGeneralItemsOrTheseAlone) {
  std::vector<std::string> rows;
  Open(eEdit, [&](frmParts& f) { rows = Rows(f.FGParts); });
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "P100|FRONT BUMPER BAR|O|1|250.00|FB-1001|FRONT BUMPER",
                      "P110|L/H FRONT GUARD|L|1|1,234.50|FG-22L|FRONT GUARD",
                      "P111|R/H FRONT GUARD|R|1|0.00|FG-22R|FRONT GUARD",
                      "P120|REAR BUMPER COVER|o|2|99.90||REAR BUMPER",
                      "P130|/H bonnet hinge||2|12.00||BONNET",
                      "P140|HEADLAMP||1|300.00|HL-9|HEADLAMP",
                      "G1|Bumper bolt kit|O|1|0.00||FRONT BUMPER",
                      "G2|Paint sundries||1|0.00||",
                  }));
  // A catalogue without vehicle parts opens silently with the general
  // items; with no parts at all the list keeps its blank row.
  BuildCatalogue({}, StandardItems(), {}, {"VEHICLE_PART"});
  Open(eEdit, [&](frmParts& f) { EXPECT_EQ(f.FGParts.Rows(), 3); });
  BuildCatalogue({}, {});
  Open(eEdit, [&](frmParts& f) { EXPECT_EQ(Rows(f.FGParts), std::vector<std::string>{"||||||"}); });
  EXPECT_TRUE(runtime.Messages().empty());
}

TEST_F(CatalogueTest, AnOpenAgainShowsTheSamePartsUntilTheCatalogueKeyOrVehicleChanges) {
  auto rows = [&] {
    std::vector<std::string> out;
    Open(eEdit, [&](frmParts& f) { out = Rows(f.FGParts); });
    return out;
  };
  const std::vector<std::string> first = rows();
  EXPECT_EQ(rows(), first);
  // Another connection's change, the file's own connection kept.
  data::sqlite::Database(data::CatalogueLocation(), data::sqlite::Database::Mode::ReadWrite)
      .Exec("UPDATE VEHICLE_PART SET ItemNo = 'P101' WHERE ItemNo = 'P100'");
  EXPECT_EQ(rows().front(), "P101|FRONT BUMPER BAR|O|1|250.00|FB-1001|FRONT BUMPER");
  // The names read under another key are not those of this one.
  const std::vector<std::string> changed = rows();
  cipher::SetFieldKeyText(std::string(72, 'A'));
  EXPECT_NE(rows(), changed);
  cipher::SetFieldKeyText(
      "00112233445566778899AABBCCDDEEFF0123456789ABCDEFFEDCBA98765432100F1E2D3C");
  EXPECT_EQ(rows(), changed);
  modelId = "13";
  EXPECT_EQ(rows().front(), "P170|FOCUS BUMPER|O|1|10.00|X|X");
  EXPECT_TRUE(runtime.Messages().empty());
}

TEST_F(CatalogueTest, AValueThatDoesNotDecipherStopsTheVehiclePartsWithAMessage) {
  BuildCatalogue({{"P100", "FRONT BUMPER BAR", "", "O", 1, 250.0, "FB-1001", "FRONT BUMPER"}},
                 StandardItems(), [](data::tools::CatalogueWriter& w) {
                   for (const char* name : {"NOT ENCIPHERED!!", ""})
                     w.Insert("VEHICLE_PART",
                              {data::Value("FORD"), data::Value("FA1"), data::Value(),
                               data::Value(), data::Value("P999"),
                               *name ? data::Value(name) : data::Value(), data::Value("AFTER"),
                               data::Value("O"), data::Value(int32_t{1}), data::Value(1.0),
                               data::Value(), data::Value()});
                 });
  Open(eEdit, [&](frmParts& f) {
    EXPECT_EQ(Rows(f.FGParts, {cat::kItemNo}), (std::vector<std::string>{"P100", "G1", "G2"}));
    EXPECT_TRUE(f.FGParts.Redraw());
  });
  ASSERT_EQ(runtime.Messages().size(), 1u);
  EXPECT_EQ(runtime.Messages()[0].prompt.substr(0, 4), "13: ");
  EXPECT_EQ(runtime.Messages()[0].style, msgbox::kCritical);
  EXPECT_EQ(runtime.Messages()[0].title, "");
}

TEST_F(CatalogueTest, AReadFailingHalfwayKeepsThePartsReadBeforeItAndSaysWhy) {
  // Parts over many pages of the file; the page holding P11000 is then
  // overwritten, so the reading fails there.
  std::vector<VehiclePart> parts;
  for (int i = 0; i < 2000; ++i)
    parts.push_back({"P" + std::to_string(10000 + i), "PART", "", "O"});
  BuildCatalogue(parts, StandardItems());
  int before = 1000;
  {
    std::fstream file(data::CatalogueLocation(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    const size_t page =
        static_cast<unsigned char>(bytes[16]) * 256u + static_cast<unsigned char>(bytes[17]);
    const size_t at = bytes.find("P11000");
    ASSERT_NE(at, std::string::npos);
    // The parts before the damaged page: those numbered below its first.
    for (size_t p = at / page * page; p < (at / page + 1) * page; ++p)
      if (p + 6 <= bytes.size() && bytes.compare(p, 2, "P1") == 0 &&
          std::isdigit(static_cast<unsigned char>(bytes[p + 5])))
        before = std::min(before, std::stoi(bytes.substr(p + 1, 5)) - 10000);
    file.seekp(static_cast<std::streamoff>(at / page * page));
    file.write(std::string(page, '\xff').data(), static_cast<std::streamsize>(page));
  }
  std::vector<std::string> items;
  Open(eEdit, [&](frmParts& f) { items = Rows(f.FGParts, {cat::kItemNo}); });
  // The parts before the damaged page, in order, then the general items.
  ASSERT_GT(before, 100);
  ASSERT_EQ(items.size(), static_cast<size_t>(before) + 2);
  for (size_t i = 0; i + 2 < items.size(); ++i)
    ASSERT_EQ(items[i], "P" + std::to_string(10000 + i));
  EXPECT_EQ(items[items.size() - 2], "G1");
  ASSERT_EQ(runtime.Messages().size(), 1u);
  EXPECT_EQ(runtime.Messages()[0].prompt.substr(0, 6), "3709: ");
  EXPECT_NE(runtime.Messages()[0].prompt.find("malformed"), std::string::npos);
  EXPECT_EQ(runtime.Messages()[0].style, msgbox::kCritical);
  // A list read in part is never kept: the next open reads (and fails) again.
  Open(eEdit, [&](frmParts& f) { EXPECT_EQ(Rows(f.FGParts, {cat::kItemNo}), items); });
  EXPECT_EQ(runtime.Messages().size(), 2u);
}

TEST_F(CatalogueTest, ADoubleClickAddsThePartPricedWithTheNewPartMarkup) {
  newMarkup = 25;
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    // The first part fills the blank starting row.
    user.DoubleClickCell(f.FGParts, 1, cat::kDescription);
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(RowText(g, 1), "P100|FRONT BUMPER BAR|O||1|250.00|312.500|FB-1001|£||");
    // The editor is open on the unit price, all of it selected.
    EXPECT_EQ(g.Col(), sel::kUnitPrice);
    EXPECT_EQ(f.T1.SelLength(), f.T1.Length());
    user.Type("100\n");
    EXPECT_EQ(g.TextMatrix(1, sel::kUnitPrice), "100.00");
    EXPECT_EQ(g.TextMatrix(1, sel::kMarkup), "125.000");

    // The same part again (its description in another case): no second row.
    g.TextMatrix(1, sel::kDescription, "front bumper bar");
    user.ClickCell(g, 1, sel::kItemNo);
    user.DoubleClickCell(f.FGParts, 1, cat::kItemNo);
    EXPECT_EQ(g.Rows() + g.Row(), 3);
    // Another side is another part; from the search results as well.
    user.Click(f.txtSearch);
    user.Type("guard\n");
    user.DoubleClickCell(f.fgSearch, 2, cat::kItemNo);
    ASSERT_EQ(g.Rows(), 3);
    EXPECT_EQ(RowText(g, 2), "P111|R/H FRONT GUARD|R||1|0.00|0.000|FG-22R|£||");
    EXPECT_EQ(g.Row(), 2);
    user.DoubleClickCell(f.fgSearch, 2, cat::kItemNo);
    EXPECT_EQ(g.Rows(), 3);
  });
}

TEST_F(CatalogueTest, APartKnownOnlyByItsSideOpensTheEditorOnItsDescription) {
  BuildCatalogue({{"P200", std::nullopt, "", "L", 1, 20.0, "S-1", "MIRROR"},
                  {"P201", std::nullopt, "", "O", 1, 20.0, "S-2", "MIRROR"}},
                 {});
  Open(eEdit, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    user.DoubleClickCell(f.FGParts, 1, cat::kItemNo); // "L/H "
    EXPECT_EQ(g.Col(), sel::kDescription);
    EXPECT_EQ(f.T1.Text(), "L/H ");
    user.Type("MIRROR\n");
    user.DoubleClickCell(f.FGParts, 2, cat::kItemNo); // ""
    EXPECT_EQ(g.Col(), sel::kDescription);
    EXPECT_EQ(g.Row(), 2);
  });
}

TEST_F(CatalogueTest, APartTypedByHandWithoutAnItemNumberIsNotOverwritten) {
  AddPart({1, "", "HAND MADE BRACKET"});
  Stored();
  Open(eEdit, [&](frmParts& f) {
    user.DoubleClickCell(f.FGParts, 1, cat::kItemNo);
    EXPECT_EQ(f.FGSelectedParts.Rows(), 3);
    EXPECT_EQ(f.FGSelectedParts.TextMatrix(1, sel::kDescription), "HAND MADE BRACKET");
    EXPECT_EQ(f.FGSelectedParts.TextMatrix(1, sel::kItemId), "1");
    user.Click(f.cmdClose);
  });
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(CatalogueTest, TheModelsCatalogueNumberAndModelIdsThatAreNoWholeNumber) {
  auto recording = Watch();
  auto CatNoOpened = [&] {
    std::string catNo = "<not opened>";
    Open(eEdit, [&](frmParts& f) { catNo = f.CatNo(); });
    return catNo;
  };
  modelId = "12";
  EXPECT_EQ(CatNoOpened(), "FA1");
  EXPECT_EQ(recording->texts.front(), "SELECT * FROM ALLMODEL WHERE MODEL_ID = 12");
  EXPECT_EQ(recording->partsAsked.back(), "FA1");
  modelId = " 13 ";
  EXPECT_EQ(CatNoOpened(), "FO1");
  modelId = "99"; // a model the catalogue does not hold
  EXPECT_EQ(CatNoOpened(), "");
  // A model id that would change the query never reaches it.
  for (const std::string id : {"1 OR 1=1", "1; DELETE FROM ALLMODEL", "", "12a", "0x0C", "1.0",
                               "12 --", "99999999999999999999", "12); DROP TABLE allmodel; --"}) {
    modelId = id;
    recording->texts.clear();
    EXPECT_EQ(CatNoOpened(), "") << id;
    for (const std::string& sql : recording->texts)
      EXPECT_EQ(sql.find("ALLMODEL"), std::string::npos) << id << ": " << sql;
  }
  EXPECT_TRUE(runtime.Messages().empty());
}

// The diagram group search: the estimator picks a panel on the vehicle
// diagram and the available parts of exactly that group are listed, as the
// text search lists its results; a cancelled diagram changes nothing.
class GroupSearchTest : public PartsFixture {
protected:
  // The estimator's answer on the diagram page, played when it opens.
  void OnTheDiagram(std::function<void(diagram::frmButterfly&)> pick) {
    runtime.QueueModal([pick](forms::Form& f) { pick(static_cast<diagram::frmButterfly&>(f)); });
  }
  void Pick(const std::string& group) {
    OnTheDiagram([this, group](diagram::frmButterfly& d) {
      EXPECT_TRUE(user.PickGroupOnPage(d.wb1, group));
    });
  }
};

TEST_F(GroupSearchTest, APanelListsThePartsOfExactlyItsGroupInAnyCase) {
  std::vector<VehiclePart> parts = StandardParts();
  parts.push_back({"P180", "BUMPER STRIP", "", "O", 1, 20.0, "BS-1", "front bumper"});
  parts.push_back({"P190", "BUMPER BAR BRACKET", "", "O", 1, 5.0, "BB-1", "FRONT BUMPER BAR"});
  BuildCatalogue(parts, StandardItems());
  Open(eEdit, [&](frmParts& f) {
    f.txtSearch.Text("guard"); // what the list no longer shows
    Pick("FRONT BUMPER");
    EXPECT_TRUE(user.Click(f.cmdSearch(0)));
    ASSERT_TRUE(f.fgSearch.Visible());
    EXPECT_EQ(
        Rows(f.fgSearch, {cat::kItemNo, cat::kGroup}),
        (std::vector<std::string>{"P100|FRONT BUMPER", "P180|front bumper", "G1|FRONT BUMPER"}));
    EXPECT_EQ(f.Label1.Caption(), "Parts of the group FRONT BUMPER");
    EXPECT_EQ(f.txtSearch.Text(), "");
    EXPECT_TRUE(f.cmdSearch(1).Enabled());
    // A result is added like a catalogue part.
    EXPECT_TRUE(user.DoubleClickCell(f.fgSearch, 1, cat::kDescription));
    EXPECT_EQ(f.FGSelectedParts.TextMatrix(1, 0), "P100");
  });
  EXPECT_FALSE(diagram::ButterflyForm().Loaded()); // unloaded with the editor
}

TEST_F(GroupSearchTest, ACancelledDiagramLeavesEarlierResultsAndANewGroupReplacesThem) {
  Open(eEdit, [&](frmParts& f) {
    f.txtSearch.Text("guard");
    user.Click(f.txtSearch);
    user.PressKey(forms::keys::kEnter);
    ASSERT_TRUE(f.fgSearch.Visible());
    const int rows = f.fgSearch.Rows();

    OnTheDiagram([this](diagram::frmButterfly& d) { EXPECT_TRUE(user.CancelPage(d.wb1)); });
    user.Click(f.cmdSearch(0));
    EXPECT_TRUE(f.fgSearch.Visible());
    EXPECT_EQ(f.fgSearch.Rows(), rows);
    OnTheDiagram([this](diagram::frmButterfly& d) { EXPECT_TRUE(user.Close(d)); });
    user.Click(f.cmdSearch(0));
    EXPECT_EQ(f.fgSearch.Rows(), rows);
    EXPECT_EQ(f.txtSearch.Text(), "guard");
    EXPECT_TRUE(runtime.Messages().empty());

    // A group no part carries: the results go, and the search says so.
    Pick("ROOF");
    user.Click(f.cmdSearch(0));
    EXPECT_FALSE(f.fgSearch.Visible());
    EXPECT_EQ(f.Label1.Caption(), "Available Parts");
    ASSERT_EQ(runtime.Messages().size(), 1u);
    EXPECT_EQ(runtime.Messages()[0].prompt, "No part record found");
    EXPECT_EQ(runtime.Messages()[0].title, "Part search");
    EXPECT_EQ(f.txtSearch.Text(), ""); // "guard" no longer names the list
    runtime.Reset();
  });
}

} // namespace
} // namespace belvane::test
