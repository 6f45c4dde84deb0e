#include "data/recordset.hpp"
#include "error_number.hpp"
#include "text/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace belvane;
using namespace belvane::data;

namespace {

using belvane::test::ErrorNumber;

// A quote item record set with a handful of labour records, loaded as a host
// would load it from its store.
std::unique_ptr<Recordset> QuoteItems() {
  auto rs = std::make_unique<Recordset>();
  auto& f = rs->Fields();
  f.Append("ITEMID", DataType::Integer);
  f.Append("DELITEM", DataType::Boolean);
  f.Append("itemno", DataType::VarWChar);
  f.Append("Category", DataType::VarWChar);
  f.Append("rrhour", DataType::Double);
  f.Append("report_on", DataType::SmallInt);
  rs->Open();
  rs->AppendLoaded(
      {Value(10), Value(false), Value("B200"), Value("R&R"), Value(1.5), Value(int16_t{0})});
  rs->AppendLoaded(
      {Value(11), Value(false), Value("a100"), Value("RA"), Value(), Value(int16_t{1})});
  rs->AppendLoaded(
      {Value(12), Value(true), Value("C300"), Value("PAINT"), Value(), Value(int16_t{0})});
  rs->AppendLoaded({Value(13), Value(false), Value(), Value("R&R"), Value(0.5), Value(int16_t{0})});
  return rs;
}

std::vector<std::string> ItemNos(Recordset& rs) {
  std::vector<std::string> out;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
    out.push_back(rs.Fields("itemno").Value().ToText());
  return out;
}

} // namespace

// Values written or loaded take the field's type; a write that cannot
// convert fails and changes nothing; a write of the same value in the
// field's own type is no change.
TEST(Recordset, ValuesTakeTheFieldTypeOrFailWithoutChange) {
  auto rs = QuoteItems();
  rs->MoveFirst();
  rs->Fields("RRHOUR") = Value("2.25"); // names without regard to case
  EXPECT_EQ(rs->Fields("rrhour").Value(), Value(2.25));
  EXPECT_EQ(ErrorNumber([&] { rs->Fields("nosuch"); }), err::kItemNotFound);
  EXPECT_EQ(ErrorNumber([&] { rs->Collect("nosuch", Value(1)); }), err::kItemNotFound);
  rs->Fields("report_on") = Value(true);
  EXPECT_EQ(rs->Fields("report_on").Value(), Value(int16_t{-1}));
  rs->Fields("ITEMID") = Value("42");
  EXPECT_EQ(rs->Fields("ITEMID").Value(), Value(42));
  std::string why;
  EXPECT_EQ(ErrorNumber([&] { rs->Fields("rrhour") = Value("abc"); }, &why), err::kTypeMismatch);
  EXPECT_NE(why.find("rrhour"), std::string::npos);
  EXPECT_EQ(rs->Fields("rrhour").Value(), Value(2.25));
  rs->Fields("rrhour") = Value(); // Null stays Null
  EXPECT_TRUE(rs->Fields("rrhour").Value().IsNull());

  Recordset loaded;
  loaded.Fields().Append("n", DataType::SmallInt);
  loaded.Fields().Append("t", DataType::VarWChar);
  loaded.Fields().Append("d", DataType::Double);
  loaded.Open();
  loaded.AppendLoaded({Value(int32_t{7}), Value(2.5), Value("3")});
  loaded.MoveFirst();
  EXPECT_EQ(loaded.Collect("n").Type(), ValueType::Integer);
  EXPECT_EQ(loaded.Collect("t").Type(), ValueType::Text);
  EXPECT_EQ(loaded.Collect("d"), Value(3.0));
  loaded.Collect("t", Value(loaded.Collect("t").ToText()));
  EXPECT_EQ(loaded.Status(), RecordStatus::Unchanged);
  loaded.Collect("t", Value("other"));
  EXPECT_EQ(loaded.Status(), RecordStatus::Modified);
  EXPECT_EQ(loaded.Fields("t").OriginalValue().Type(), ValueType::Text);
}

TEST(Recordset, IterationAndCursorErrors) {
  auto rs = QuoteItems();
  EXPECT_EQ(rs->RecordCount(), 4);
  rs->MoveLast();
  EXPECT_EQ(rs->Collect("ITEMID"), Value(13));
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(ErrorNumber([&] { rs->MoveNext(); }), err::kNoCurrentRecord);
  EXPECT_EQ(ErrorNumber([&] { rs->Collect("ITEMID"); }), err::kNoCurrentRecord);
  EXPECT_EQ(ErrorNumber([&] { (void)rs->CurrentStored(); }), err::kNoCurrentRecord);
  rs->MovePrevious();
  EXPECT_EQ(rs->Collect("ITEMID"), Value(13));
  rs->MoveFirst();
  EXPECT_FALSE(rs->Bof());
  rs->MovePrevious();
  EXPECT_TRUE(rs->Bof());
  EXPECT_EQ(ErrorNumber([&] { rs->MovePrevious(); }), err::kNoCurrentRecord);

  // A record set made in memory, as the removed items list is.
  Recordset deleted;
  deleted.Fields().Append("ITEMID", DataType::Integer, 0, -1);
  EXPECT_EQ(ErrorNumber([&] { deleted.MoveFirst(); }), err::kClosed);
  deleted.Open();
  EXPECT_TRUE(deleted.Eof() && deleted.Bof());
  deleted.MoveFirst(); // allowed on an empty record set
  deleted.AddNew();
  EXPECT_EQ(deleted.RecordCount(), 1);
  EXPECT_EQ(ErrorNumber([&] { deleted.Fields().Append("X", DataType::Double); }), 3219);
  EXPECT_EQ(ErrorNumber([&] { deleted.Open(); }), err::kOpenAlready);
  deleted.Close();
  EXPECT_EQ(ErrorNumber([&] { deleted.AddNew(); }), err::kClosed);
}

TEST(Recordset, DeleteKeepsIterationGoing) {
  auto rs = QuoteItems();
  // Delete every record whose report_on is 0 while walking forwards.
  std::vector<int> seen;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    seen.push_back(rs->Collect("ITEMID").ToInt32());
    if (rs->Collect("report_on").ToInt32() == 0) {
      rs->Delete(adAffectCurrent);
      EXPECT_EQ(ErrorNumber([&] { rs->Collect("ITEMID"); }), err::kNoCurrentRecord);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 13}));
  EXPECT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(ItemNos(*rs), (std::vector<std::string>{"a100"}));
  EXPECT_EQ(rs->StoredStatus(0), RecordStatus::Deleted);
  EXPECT_EQ(rs->StoredStatus(1), RecordStatus::Unchanged);
}

TEST(Recordset, FindByEachOperatorDirectionAndStart) {
  auto rs = QuoteItems();
  struct Case {
    const char* criteria;
    long skip;
    SearchDirection direction;
    BookmarkEnum start;
    int found; // 0: none, the cursor at the end searched towards
  };
  const Case cases[] = {
      {"ITEMID = 12", 0, adSearchForward, adBookmarkFirst, 12},
      {"ITEMID = 99", 0, adSearchForward, adBookmarkFirst, 0},
      {"Category = 'R&R'", 0, adSearchForward, adBookmarkFirst, 10},
      {"Category = 'R&R'", 1, adSearchForward, adBookmarkCurrent, 13}, // from the next record
      {"Category = 'r&r'", 0, adSearchBackward, adBookmarkLast, 13},
      {"rrhour >= 1", 0, adSearchForward, adBookmarkFirst, 10},
      {"itemno LIKE 'C*'", 0, adSearchForward, adBookmarkFirst, 12},
      {"ITEMID > 100", 0, adSearchBackward, adBookmarkLast, 0},
      {"rrhour = Null", 0, adSearchForward, adBookmarkFirst, 11},
  };
  for (const Case& c : cases) {
    rs->Find(c.criteria, c.skip, c.direction, c.start);
    if (c.found == 0)
      EXPECT_TRUE(c.direction == adSearchForward ? rs->Eof() : rs->Bof()) << c.criteria;
    else
      EXPECT_EQ(rs->Collect("ITEMID"), Value(c.found)) << c.criteria;
  }
  for (const char* bad : {"ITEMID", "ITEMID == 3", "ITEMID = 'x", "= 3", "ITEMID = 1 AND x = 2"})
    EXPECT_EQ(ErrorNumber([&] { rs->Find(bad, 0, adSearchForward, adBookmarkFirst); }),
              err::kBadArguments)
        << bad;
  EXPECT_EQ(ErrorNumber([&] { rs->Find("nosuch = 1", 0, adSearchForward, adBookmarkFirst); }),
            err::kItemNotFound);
}

// Finding by id is answered from an index, which must follow deletions,
// changed ids and new records.
TEST(Recordset, FindFollowsDeletionsAndChangedIds) {
  auto rs = QuoteItems();
  auto find = [&rs](const std::string& criteria) {
    rs->Find(criteria, 0, adSearchForward, adBookmarkFirst);
    return !rs->Eof();
  };
  ASSERT_TRUE(find("ITEMID = 11"));
  rs->Delete();
  EXPECT_FALSE(find("ITEMID = 11"));
  ASSERT_TRUE(find("ITEMID = 10"));
  rs->Fields("ITEMID") = Value(100);
  EXPECT_FALSE(find("ITEMID = 10"));
  ASSERT_TRUE(find("ITEMID = 100"));
  EXPECT_EQ(rs->Collect("itemno"), Value("B200"));

  rs->AddNew(); // after the index was made
  rs->Collect("ITEMID", Value(77));
  rs->MoveFirst();
  EXPECT_TRUE(find("ITEMID = 77"));
  EXPECT_FALSE(find("ITEMID = 3"));
}

// A find by id (answered from an index) meets a repeated id in the order
// of the sort.
TEST(Recordset, SortIsStableWithNullsFirstAndTextsWithoutCaseAndFindFollowsIt) {
  auto rs = QuoteItems();
  rs->AddNew();
  rs->Collect("itemno", Value("A100"));
  rs->Collect("ITEMID", Value(12)); // as C300's
  rs->SetSort("itemno ASC");
  EXPECT_EQ(ItemNos(*rs), (std::vector<std::string>{"", "a100", "A100", "B200", "C300"}));
  rs->Find("ITEMID = 12", 0, adSearchForward, adBookmarkFirst);
  EXPECT_EQ(rs->Collect("itemno"), Value("A100"));
  rs->SetSort("itemno DESC, ITEMID DESC");
  EXPECT_EQ(ItemNos(*rs), (std::vector<std::string>{"C300", "B200", "A100", "a100", ""}));
  rs->Find("ITEMID = 12", 0, adSearchForward, adBookmarkFirst);
  EXPECT_EQ(rs->Collect("itemno"), Value("C300"));
  rs->SetSort("");
  EXPECT_EQ(ItemNos(*rs), (std::vector<std::string>{"B200", "a100", "C300", "", "A100"}));
  EXPECT_EQ(ErrorNumber([&] { rs->SetSort("itemno UP"); }), err::kBadArguments);
  EXPECT_EQ(ErrorNumber([&] { rs->SetSort("nosuch"); }), err::kItemNotFound);
  EXPECT_EQ(rs->Sort(), ""); // a refused sort leaves the old one
}

TEST(Recordset, FilterWithAndOrAndParentheses) {
  auto rs = QuoteItems();
  rs->SetFilter("DELITEM = False AND (Category = 'R&R' OR report_on = 1)");
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(ItemNos(*rs), (std::vector<std::string>{"B200", "a100", ""}));
  rs->SetFilter("itemno LIKE '%00' AND rrhour > 1");
  EXPECT_EQ(ItemNos(*rs), (std::vector<std::string>{"B200"}));
  rs->SetFilter("itemno IS NULL");
  EXPECT_EQ(rs->RecordCount(), 1);
  rs->SetFilter("");
  EXPECT_EQ(rs->RecordCount(), 4);
  EXPECT_EQ(ErrorNumber([&] { rs->SetFilter("(Category = 'RA'"); }), err::kBadArguments);
  EXPECT_EQ(ErrorNumber([&] { rs->SetFilter("Category = 'RA' XOR x = 1"); }), err::kBadArguments);
}

TEST(Recordset, ChangeStatesForTheHost) {
  auto rs = QuoteItems();
  rs->MoveFirst();
  rs->Collect("rrhour", Value(1.5)); // same value: no change
  EXPECT_EQ(rs->Status(), RecordStatus::Unchanged);
  rs->Collect("rrhour", Value(3.0));
  EXPECT_EQ(rs->Status(), RecordStatus::Modified);
  EXPECT_EQ(rs->Fields("rrhour").OriginalValue(), Value(1.5));
  rs->MoveNext();
  rs->Delete();
  rs->AddNew();
  rs->Collect("itemno", Value("N1"));
  EXPECT_EQ(rs->Status(), RecordStatus::New);
  rs->AddNew();
  rs->Delete();
  std::vector<RecordStatus> states;
  for (size_t i = 0; i < rs->StoredCount(); ++i)
    states.push_back(rs->StoredStatus(i));
  EXPECT_EQ(states, (std::vector<RecordStatus>{RecordStatus::Modified, RecordStatus::Deleted,
                                               RecordStatus::Unchanged, RecordStatus::Unchanged,
                                               RecordStatus::New, RecordStatus::Discarded}));
  EXPECT_EQ(rs->StoredOriginal(0, 4), Value(1.5));
  EXPECT_EQ(rs->StoredValue(0, 4), Value(3.0));
  rs->AcceptChanges();
  EXPECT_EQ(rs->StoredCount(), 4u);
  for (size_t i = 0; i < rs->StoredCount(); ++i)
    EXPECT_EQ(rs->StoredStatus(i), RecordStatus::Unchanged);
}

// Names are found through a hash of their length and a few bytes: names
// alike in those must still be told apart, in any case, and a name that
// is not there found as missing.
TEST(Recordset, FieldNamesAlikeInHashAreToldApart) {
  Recordset rs;
  for (char a = 'A'; a <= 'Z'; ++a) // same length, first and last byte
    rs.Fields().Append(std::string("F") + a + "X", DataType::Variant);
  rs.Fields().Append("Größe", DataType::Variant); // not ASCII: the full case mapping
  for (char a = 'a'; a <= 'z'; ++a)
    EXPECT_EQ(rs.Fields().IndexOf(std::string("f") + a + "x"), size_t(a - 'a')) << a;
  EXPECT_EQ(rs.Fields().IndexOf("GRÖßE"), 26u);
  EXPECT_EQ(rs.Fields().IndexOf("GRÖSSE"), std::nullopt);
  EXPECT_EQ(rs.Fields().IndexOf("F1X"), std::nullopt);
  EXPECT_EQ(rs.Fields().IndexOf(""), std::nullopt);
  EXPECT_EQ(ErrorNumber([&] { rs.Fields().Append("fax", DataType::Variant); }), err::kBadArguments);
}

TEST(Recordset, BackToAStoredRecordOnlyWhileItIsLiveAndInView) {
  auto rs = QuoteItems();
  rs->Find("ITEMID = 12", 0, adSearchForward, adBookmarkFirst);
  const size_t twelve = rs->CurrentStored();
  rs->MoveFirst();
  EXPECT_TRUE(rs->MoveToStored(twelve));
  EXPECT_EQ(rs->Collect("ITEMID").ToInt32(), 12);
  // Outside the filter, or deleted, it cannot be made current.
  rs->SetFilter("ITEMID <> 12");
  rs->MoveFirst();
  EXPECT_FALSE(rs->MoveToStored(twelve));
  EXPECT_EQ(rs->Collect("ITEMID").ToInt32(), 10); // the cursor did not move
  rs->SetFilter("");
  ASSERT_TRUE(rs->MoveToStored(twelve));
  rs->Delete();
  rs->MoveFirst();
  EXPECT_FALSE(rs->MoveToStored(twelve));
  EXPECT_FALSE(rs->MoveToStored(99));
}
