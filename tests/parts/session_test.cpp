// The parts editor's session: the model's catalogue number (and model ids
// that would change the query), a host's record sets, view against edit
// mode, the status box, the sort on unload and the close box's words.

#include "error_number.hpp"
#include "forms/keys.hpp"
#include "host/frm_status.hpp"
#include "parts_fixture.hpp"

namespace belvane::test {
namespace {

using parts::frmParts;
namespace sel = parts::col::sel;
namespace keys = forms::keys;
namespace msgbox = forms::msgbox;

class SessionTest : public PartsFixture {
protected:
  std::string CatNoOpened() {
    std::string catNo = "<not opened>";
    Open(eEdit, [&](frmParts& f) { catNo = f.CatNo(); });
    return catNo;
  }
};

TEST_F(SessionTest, TheModelsCatalogueNumberAndModelIdsThatAreNoWholeNumber) {
  auto recording = Watch();
  modelId = "12";
  EXPECT_EQ(CatNoOpened(), "FA1");
  EXPECT_EQ(recording->texts.front(), "SELECT * FROM ALLMODEL WHERE MODEL_ID = 12");
  EXPECT_EQ(recording->partsAsked.back(), "FA1");
  modelId = " 13 ";
  EXPECT_EQ(CatNoOpened(), "FO1");
  // A model the catalogue does not hold: an empty catalogue number, and the
  // general parts only.
  modelId = "99";
  Open(eEdit, [&](frmParts& f) {
    EXPECT_EQ(f.CatNo(), "");
    EXPECT_EQ(f.FGParts.Rows(), 3);
    EXPECT_EQ(f.FGParts.TextMatrix(1, 0), "G1");
  });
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

TEST_F(SessionTest, AHostsRecordSetsAreReadByFieldNameAndNoneOrClosedIsPassedOver) {
  BuildCatalogue({{"V1", "BONNET", "", "O", 1, 500.0, "BN-1", "FRONT"}},
                 {{"G1", "TOUCH-UP PAINT"}});
  auto recording = Watch();
  using Shape = WatchingCatalogue::Shape;
  std::vector<std::string> available;
  auto openWith = [&](Shape shape) {
    recording->shape = shape;
    available = {"<not opened>"};
    runtime.Reset();
    Open(eEdit, [&](frmParts& f) { available = Rows(f.FGParts); });
  };
  openWith(Shape::AsGiven);
  const std::vector<std::string> asGiven = available;
  ASSERT_EQ(asGiven.size(), 2u);
  EXPECT_EQ(asGiven[0], "V1|BONNET|O|1|500.00|BN-1|FRONT");
  // Fields in another order, with one more: the same parts.
  openWith(Shape::Reordered);
  EXPECT_EQ(available, asGiven);
  EXPECT_TRUE(runtime.Messages().empty());
  // No record set, or a closed one: no parts, no message, no crash.
  for (Shape shape : {Shape::None, Shape::Closed}) {
    openWith(shape);
    EXPECT_EQ(available, std::vector<std::string>{"||||||"});
    EXPECT_TRUE(runtime.Messages().empty());
  }
  // A record set without a field the editor reads: the field is named.
  recording->leftOut = "Group";
  openWith(Shape::Reordered);
  ASSERT_EQ(runtime.Messages().size(), 1u);
  EXPECT_NE(runtime.Messages()[0].prompt.find("no field \"Group\""), std::string::npos)
      << runtime.Messages()[0].prompt;
}

TEST_F(SessionTest, ViewModeShowsThePartsAsStoredWithoutTheCatalogue) {
  AddPart({1, "P100", "FRONT BUMPER BAR", "O", "", 1, 250.0, 325.0, "FB-1001", 1, "A"});
  Stored();
  Open(eView, [&](frmParts& f) {
    EXPECT_EQ(RowText(f.FGSelectedParts, 1),
              "P100|FRONT BUMPER BAR|O||1|250.00|325.000|FB-1001|R|A|1");
    EXPECT_EQ(f.FGSelectedParts.Col(), sel::kItemNo);
    EXPECT_EQ(RowText(f.FGParts, 1) + std::to_string(f.FGParts.Rows()), "||||||2");
    EXPECT_EQ(f.LV1.ItemCount(), 0);
  });
}

TEST_F(SessionTest, EditModeLoadsInItsOrder) {
  AddPart({1, "P100", "FRONT BUMPER BAR"});
  Stored();
  EXPECT_TRUE(Open(eEdit, [&](frmParts& f) {
                EXPECT_TRUE(host::gbPartsFormLoaded);
                EXPECT_EQ(host::StatusBox().lblMsg.Caption(), "Opening Parts...");
                EXPECT_EQ(std::pair(f.FGSelectedParts.Row(), f.FGSelectedParts.Col()),
                          std::pair(1, sel::kDescription));
                EXPECT_FALSE(f.cmdSearch(1).IsEnabled());
              }).IsNull());
  EXPECT_FALSE(host::StatusBox().Loaded());
  EXPECT_EQ(runtime.MousePointerHistory().back(), forms::kPointerDefault);
}

// (View mode shows the sort of a load that succeeds.)
TEST_F(SessionTest, ALoadThatFailsUnloadsAndSortsToo) {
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

// The parts editor's words in the shared dialogs, and its edits kept by the
// close box's default answer.
TEST_F(SessionTest, TheCloseBoxAndTheKeysSpeakOfParts) {
  AddPart({1, "P100", "FRONT BUMPER BAR"});
  Stored();
  Open(eEdit, [&](frmParts& f) {
    user.PressKey(keys::kF1);
    user.ClickCell(f.FGSelectedParts, 1, sel::kQty);
    user.Type("7"); // still in the editor
    user.Close(f);
  });
  ASSERT_EQ(runtime.Messages().size(), 2u);
  EXPECT_EQ(runtime.Messages()[0].title, "Parts editor keys");
  EXPECT_EQ(runtime.Messages()[1].prompt, "Save the changes to this quote's parts?");
  EXPECT_EQ(runtime.Messages()[1].title, "Parts");
  quote->MoveFirst();
  EXPECT_EQ(quote->Collect("qty").ToDouble(), 7);
}

} // namespace
} // namespace belvane::test
