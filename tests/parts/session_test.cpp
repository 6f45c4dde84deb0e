// The parts editor's session: the model's catalogue number (and model ids
// that would change the query), view against edit mode, the status box, the
// save call, the sort on unload, the close box's words and the description
// column's width at ten parts.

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

TEST_F(SessionTest, TheModelsCatalogueNumber) {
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
  int available = 0;
  Open(eEdit, [&](frmParts& f) {
    EXPECT_EQ(f.CatNo(), "");
    available = f.FGParts.Rows() - 1;
    EXPECT_EQ(f.FGParts.TextMatrix(1, 0), "G1");
  });
  EXPECT_EQ(available, 2);
  // Several rows: the first one's.
  recording->answer = [](const std::string& sql) -> data::RecordsetPtr {
    if (!sql.starts_with("SELECT * FROM ALLMODEL")) return nullptr;
    auto rs = std::make_shared<data::Recordset>();
    rs->Fields().Append("MODEL_ID", data::DataType::Integer);
    rs->Fields().Append("cat_no", data::DataType::VarWChar);
    rs->Open();
    rs->AppendLoaded({data::Value(int32_t{12}), data::Value("FIRST")});
    rs->AppendLoaded({data::Value(int32_t{12}), data::Value("SECOND")});
    rs->MoveFirst();
    return rs;
  };
  modelId = "12";
  EXPECT_EQ(CatNoOpened(), "FIRST");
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
    available.clear();
    runtime.Reset();
    Open(eEdit, [&](frmParts& f) {
      for (int r = 1; r < f.FGParts.Rows(); ++r)
        available.push_back(RowText(f.FGParts, r));
    });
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

TEST_F(SessionTest, AModelIdThatIsNoWholeNumberNeverReachesTheQuery) {
  auto recording = Watch();
  for (const std::string id : {"1 OR 1=1", "1; DELETE FROM ALLMODEL", "", "12a", "0x0C", "1.0",
                               "12 --", "99999999999999999999"}) {
    modelId = id;
    recording->texts.clear();
    EXPECT_EQ(CatNoOpened(), "") << id;
    for (const std::string& sql : recording->texts)
      EXPECT_EQ(sql.find("ALLMODEL"), std::string::npos) << id << ": " << sql;
  }
  // The models are all still there.
  modelId = "12";
  EXPECT_EQ(CatNoOpened(), "FA1");
  modelId = "13";
  EXPECT_EQ(CatNoOpened(), "FO1");
  EXPECT_TRUE(runtime.Messages().empty());
}

TEST_F(SessionTest, ViewModeShowsThePartsAndChangesNothing) {
  AddPart({1, "P100", "FRONT BUMPER BAR", "O", "", 1, 250.0, 325.0, "FB-1001", 1, "A"});
  Stored();
  Open(eView, [&](frmParts& f) {
    auto& g = f.FGSelectedParts;
    EXPECT_EQ(RowText(g, 1), "P100|FRONT BUMPER BAR|O||1|250.00|325.000|FB-1001|R|A|1");
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), sel::kItemNo);
    EXPECT_EQ(f.FGParts.Rows(), 2); // no catalogue
    EXPECT_EQ(f.FGParts.TextMatrix(1, 0), "");
    EXPECT_EQ(f.LV1.ItemCount(), 0);
    EXPECT_EQ(f.DeletedItems(), nullptr);
    for (forms::Control* c : std::initializer_list<forms::Control*>{
             &f.txtSearch, &f.FGParts, &f.T1, &f.LV1, &f.CB1, &f.cmdDelete, &f.cmdSearch(0)})
      EXPECT_FALSE(c->IsEnabled()) << c->Name();
    EXPECT_TRUE(f.FGSelectedParts.Enabled());
    EXPECT_TRUE(f.cmdClose.Enabled());
    // Keys, clicks and double clicks change nothing.
    user.ClickCell(g, 1, sel::kUnitPrice);
    user.Type("9");
    user.PressKey(keys::kF2);
    user.PressKey(keys::kBack);
    user.DoubleClickCell(g, 1, sel::kReport);
    user.ClickCell(g, 1, sel::kReport);
    user.Type(" ");
    EXPECT_EQ(RowText(g, 1), "P100|FRONT BUMPER BAR|O||1|250.00|325.000|FB-1001|R|A|1");
    EXPECT_FALSE(f.T1.Visible());
    // Even a cell changed by code is not written back.
    g.TextMatrix(1, sel::kQty, "5");
    forms.SavePartsChanges();
    user.Click(f.cmdClose);
    EXPECT_FALSE(f.Loaded());
  });
  EXPECT_EQ(Records(),
            (std::vector<std::string>{"P100|FRONT BUMPER BAR|O||1|250|325|FB-1001|1|A|1"}));
  EXPECT_EQ(quote->StoredStatus(0), data::RecordStatus::Unchanged);
  EXPECT_EQ(quote->Sort(), "itemno ASC");
  EXPECT_TRUE(runtime.Messages().empty());
}

TEST_F(SessionTest, EditModeLoadsInItsOrder) {
  AddPart({1, "P100", "FRONT BUMPER BAR"});
  Stored();
  data::Value result = data::Value(1);
  result = Open(eEdit, [&](frmParts& f) {
    EXPECT_TRUE(host::gbPartsFormLoaded);
    EXPECT_TRUE(host::StatusBox().Visible());
    EXPECT_EQ(host::StatusBox().lblMsg.Caption(), "Opening Parts...");
    ASSERT_EQ(f.LV1.ItemCount(), 5);
    EXPECT_EQ(f.LV1.ItemText(1), "New(Space)");
    EXPECT_EQ(f.LV1.ItemText(3), "eXchange(X)");
    EXPECT_EQ(f.LV1.ItemText(5), "After Market(A)");
    EXPECT_EQ(f.FGSelectedParts.Row(), 1);
    EXPECT_EQ(f.FGSelectedParts.Col(), sel::kDescription);
    EXPECT_TRUE(f.txtSearch.IsEnabled());
    EXPECT_TRUE(f.cmdSearch(0).IsEnabled());
    EXPECT_FALSE(f.cmdSearch(1).IsEnabled());
    EXPECT_EQ(f.cmdSearch(0).ToolTipText(), "Search");
    EXPECT_EQ(f.cmdSearch(1).ToolTipText(), "Browse");
    EXPECT_NE(f.DeletedItems(), nullptr);
    EXPECT_EQ(f.Caption(), "Parts");
    // The layouts: titles and the description's fill.
    EXPECT_EQ(RowText(f.FGSelectedParts, 0),
              "Item No|Description|Side|New?|Qty|U.Price|Markup|Part No|Rpt|Rev|ItemID");
    EXPECT_EQ(f.FGSelectedParts.ColWidth(sel::kDescription), 10470 - 6500 - 20);
    EXPECT_TRUE(f.FGSelectedParts.CellStyleAt(0, sel::kItemId).fontBold);
    EXPECT_EQ(RowText(f.FGParts, 0), "Item No|Description|Side|Qty|Unit Price|Part No.|Grp");
    EXPECT_EQ(f.FGParts.ColWidth(1), 10470 - 5200 - 20);
    user.Click(f.cmdClose);
  });
  EXPECT_TRUE(result.IsNull());
  EXPECT_FALSE(host::gbPartsFormLoaded);
  EXPECT_FALSE(host::StatusBox().Loaded());
  // The pointer: hourglass while loading, then the default.
  const auto& pointers = runtime.MousePointerHistory();
  ASSERT_GE(pointers.size(), 2u);
  EXPECT_EQ(pointers.back(), forms::kPointerDefault);
}

TEST_F(SessionTest, SavePartsChangesWritesOnlyWhileTheEditorIsOpen) {
  AddPart({1, "P100", "FRONT BUMPER BAR"});
  Stored();
  EXPECT_EQ(forms.SavePartsChanges(), 0); // before any session: nothing
  EXPECT_EQ(quote->StoredStatus(0), data::RecordStatus::Unchanged);
  Open(eEdit, [&](frmParts& f) {
    f.FGSelectedParts.TextMatrix(1, sel::kQty, "4");
    EXPECT_EQ(forms.SavePartsChanges(), 0);
    quote->MoveFirst();
    EXPECT_EQ(quote->Collect("qty").ToDouble(), 4);
    f.FGSelectedParts.TextMatrix(1, sel::kQty, "5");
    runtime.QueueAnswer(msgbox::kNo);
  });
  EXPECT_EQ(forms.SavePartsChanges(), 0); // after: nothing
  quote->MoveFirst();
  EXPECT_EQ(quote->Collect("qty").ToDouble(), 4);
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

TEST_F(SessionTest, TenPartsOpenWithANarrowerDescriptionThanNine) {
  for (int i = 1; i <= 9; ++i)
    AddPart({i, "P" + std::to_string(100 + i), "PART " + std::to_string(i)});
  Stored();
  int nine = 0, ten = 0;
  Open(eView, [&](frmParts& f) { nine = f.FGSelectedParts.ColWidth(sel::kDescription); });
  AddPart({10, "P110", "PART 10"});
  Stored();
  Open(eView, [&](frmParts& f) { ten = f.FGSelectedParts.ColWidth(sel::kDescription); });
  EXPECT_EQ(nine, 10470 - 6500 - 20);
  EXPECT_EQ(ten, nine - 240);
}

} // namespace
} // namespace belvane::test
