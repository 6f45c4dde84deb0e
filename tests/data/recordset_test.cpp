// Values, record sets and their criteria: conversions as a host expects,
// cursors, finds, sorts, filters and change states, and criteria texts from
// outside (nesting, long runs of AND/OR, LIKE patterns that invite
// backtracking, numbers at the edges) that stay within bounds and give the
// right answers.
#include "data/criteria.hpp"
#include "data/recordset.hpp"
#include "data/value.hpp"
#include "error_number.hpp"
#include "text/error.hpp"
#include "text/number.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <span>
#include <string>
#include <vector>

using namespace belvane;
using namespace belvane::data;
using belvane::test::ErrorNumber;

TEST(Value, ConvertsAsAHostExpects) {
  text::ScopedNumberLocale loc({".", ","});
  EXPECT_DOUBLE_EQ(Value("1,234.50").ConvertTo(DataType::Double).ToDouble(), 1234.5);
  EXPECT_EQ(Value(2.5).ConvertTo(DataType::VarWChar).ToText(), "2.5");
  EXPECT_EQ(Value(int16_t{1}).ConvertTo(DataType::VarWChar).ToText(), "1");
  EXPECT_EQ(Value(2.5).ConvertTo(DataType::SmallInt).ToInt16(), 2); // half to even
  EXPECT_EQ(Value(3.5).ConvertTo(DataType::SmallInt).ToInt16(), 4);
  EXPECT_EQ(Value("True").ConvertTo(DataType::Boolean), Value(true));
  EXPECT_EQ(Value("0").ConvertTo(DataType::Boolean), Value(false));
  EXPECT_EQ(Value(false).ToText(), "False");
  EXPECT_TRUE(Value().ConvertTo(DataType::Double).IsNull());
  EXPECT_EQ(Value().ToText(), "");
  EXPECT_EQ(ErrorNumber([] { Value("abc").ConvertTo(DataType::Double); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumber([] { Value("yes").ConvertTo(DataType::Boolean); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumber([] { Value(40000).ConvertTo(DataType::SmallInt); }), err::kOverflow);
  EXPECT_EQ(ErrorNumber([] { Value(3e10).ConvertTo(DataType::Integer); }), err::kOverflow);
  EXPECT_EQ(ErrorNumber([] { (void)Value().ToDouble(); }), err::kInvalidUseOfNull);
  // The decimal comma of the locale, read and written.
  text::ScopedNumberLocale comma({",", "."});
  EXPECT_DOUBLE_EQ(Value("2,5").ToDouble(), 2.5);
  EXPECT_EQ(Value(2.5).ToText(), "2,5");
}

TEST(Value, OrdersNullFirstNumbersNumericallyTextsWithoutCase) {
  EXPECT_TRUE(CompareValues(Value(), Value(0)) < 0);
  EXPECT_TRUE(CompareValues(Value(2), Value(10.0)) < 0);
  EXPECT_TRUE(CompareValues(Value("abc"), Value("ABC")) == 0);
  EXPECT_TRUE(CompareValues(Value("a"), Value("B")) < 0);
  EXPECT_TRUE(CompareValues(Value(12), Value("12")) == 0);
  EXPECT_TRUE(CompareValues(Value("10"), Value("9")) < 0); // both texts: as texts
}

namespace {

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

struct FindCase {
  const char* criteria;
  long skip;
  SearchDirection direction;
  BookmarkEnum start;
  int found; // the ITEMID found; 0: none, the cursor past the end searched towards
};

// Each find in turn, from the second record when `fromSecond`.
void ExpectFinds(Recordset& rs, std::span<const FindCase> cases, bool fromSecond) {
  for (const FindCase& c : cases) {
    if (fromSecond) {
      rs.MoveFirst();
      rs.MoveNext();
    }
    rs.Find(c.criteria, c.skip, c.direction, c.start);
    const bool past = c.direction == adSearchForward ? rs.Eof() : rs.Bof();
    EXPECT_EQ(past, c.found == 0) << c.criteria << " " << c.skip;
    if (!past && c.found) {
      EXPECT_EQ(rs.Collect("ITEMID").ToInt32(), c.found) << c.criteria;
    }
  }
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

  // A store's values: number texts written with "." whatever the locale.
  text::ScopedNumberLocale decimalComma({",", "."});
  Recordset loaded;
  loaded.Fields().Append("n", DataType::SmallInt);
  loaded.Fields().Append("t", DataType::VarWChar);
  loaded.Fields().Append("d", DataType::Double);
  loaded.Open();
  loaded.AppendLoaded({Value(int32_t{7}), Value(2.5), Value("2.75")});
  loaded.MoveFirst();
  EXPECT_EQ(loaded.Collect("n").Type(), ValueType::Integer);
  EXPECT_EQ(loaded.Collect("t"), Value("2.5"));
  EXPECT_EQ(loaded.Collect("d"), Value(2.75));
  loaded.Collect("t", Value(loaded.Collect("t").ToText()));
  EXPECT_EQ(loaded.Status(), RecordStatus::Unchanged);
  loaded.Collect("t", Value("other"));
  EXPECT_EQ(loaded.Status(), RecordStatus::Modified);
  EXPECT_EQ(loaded.Fields("t").OriginalValue().Type(), ValueType::Text);
}

TEST(Recordset, IterationDeletionAndCursorErrors) {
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

  rs = QuoteItems();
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
  const FindCase cases[] = {
      // Each from where the one before left the cursor.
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
  ExpectFinds(*rs, cases, false);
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
TEST(Recordset, SortsAndFilters) {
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
  EXPECT_EQ(ErrorNumber([&] { rs->SetSort("itemno UP"); }), err::kBadArguments);
  EXPECT_EQ(ErrorNumber([&] { rs->SetSort("nosuch"); }), err::kItemNotFound);
  EXPECT_EQ(rs->Sort(), "itemno DESC, ITEMID DESC"); // a refused sort leaves the old one
  rs->SetSort("");
  EXPECT_EQ(ItemNos(*rs), (std::vector<std::string>{"B200", "a100", "C300", "", "A100"}));

  // Any mix of values sorts as CompareValues orders it, stably: texts in
  // and beyond ASCII, numbers, numeric texts and Nulls; in order, it stays.
  std::vector<Value> pool = {Value(), Value(9), Value(2.5)}, loaded;
  for (const char* t : {"ab", "AB", "abc", "\u00e9clair", "\u00c9CLAIR", "Zeal", "z\u00e8bre",
                        "\u00ff", "10", "a\u00e9", "A\u00c9b", ""})
    pool.emplace_back(t);
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i)
    loaded.push_back(pool[rng() % pool.size()]);
  std::vector<Value> expected = loaded;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Value& a, const Value& b) { return CompareValues(a, b) < 0; });
  for (const auto* order : {&loaded, &expected}) {
    Recordset mixed;
    mixed.Fields().Append("v", DataType::Variant);
    mixed.Open();
    for (const Value& v : *order)
      mixed.AppendLoaded({v});
    mixed.SetSort("v");
    std::vector<Value> sorted;
    for (; !mixed.Eof(); mixed.MoveNext())
      sorted.push_back(mixed.Collect("v"));
    EXPECT_EQ(sorted, expected);
  }

  rs = QuoteItems();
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

// Rows loaded many at once, as a store's reader loads them, are converted
// as one at a time; every value stays where it is while records are added
// (the rows' blocks never grow), so a value a caller holds stays valid.
TEST(Recordset, RowsLoadedInBlocksAsOneAtATimeAndValuesStayPut) {
  auto rs = QuoteItems();
  std::vector<Value> cells = {Value(20),    Value(1),    Value("D1"), Value("RA"),
                              Value("2.5"), Value(1),    Value(21),   Value(0),
                              Value(),      Value("RA"), Value(),     Value(0)};
  cells.reserve(60);
  EXPECT_EQ(ErrorNumber([&] { rs->AppendLoadedRows({Value(1)}); }), err::kBadArguments);
  rs->AppendLoadedRows(std::move(cells));
  ASSERT_EQ(rs->RecordCount(), 6);
  EXPECT_EQ(rs->StoredValue(4, 1), Value(true));
  EXPECT_EQ(rs->StoredValue(4, 4), Value(2.5));
  EXPECT_EQ(rs->StoredValue(5, 5), Value(int16_t{0}));
  const Value& held = rs->StoredValue(4, 2);
  for (int i = 0; i < 600; ++i) {
    rs->AddNew();
    rs->Collect("ITEMID", Value(100 + i));
  }
  EXPECT_EQ(&rs->StoredValue(4, 2), &held);
  EXPECT_EQ(held, Value("D1"));
  rs->FindFirstEqual("ITEMID", 699);
  EXPECT_TRUE(rs->Collect("itemno").IsNull());
  EXPECT_EQ(rs->StoredValue(6, 0), Value(100));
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

// --- Criteria from outside ---------------------------------------------------

namespace {

// ITEMID 1..count, NAME "n1".."n<count>", AMOUNT a Double.
std::unique_ptr<Recordset> Numbered(int count) {
  auto rs = std::make_unique<Recordset>();
  rs->Fields().Append("ITEMID", DataType::Integer);
  rs->Fields().Append("NAME", DataType::VarWChar);
  rs->Fields().Append("AMOUNT", DataType::Double);
  rs->Open();
  for (int i = 1; i <= count; ++i)
    rs->AppendLoaded({Value(i), Value("n" + std::to_string(i)), Value(i * 1e10)});
  rs->MoveFirst();
  return rs;
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += s;
  return out;
}

std::vector<int> Ids(Recordset& rs) {
  std::vector<int> ids;
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
    ids.push_back(rs.Collect("ITEMID").ToInt32());
  return ids;
}

// The plain recursive definition of LIKE, the oracle for the matcher.
bool LikeOracle(std::string_view t, std::string_view p) {
  if (p.empty()) return t.empty();
  if (p[0] == '*' || p[0] == '%')
    return LikeOracle(t, p.substr(1)) || (!t.empty() && LikeOracle(t.substr(1), p));
  if (t.empty() || (p[0] != '_' && p[0] != '?' && p[0] != t[0])) return false;
  return LikeOracle(t.substr(1), p.substr(1));
}

} // namespace

// Filters from outside: parentheses nest at most 100 deep (30,000 levels
// are refused, not a stack overflow, with a message quoting only the
// start); 150,000 terms of OR or AND are a flat node, not a chain as deep as
// the text is long; AND binds tighter than OR; an integer field compares
// with numbers beyond 32 bits, and a number too large for a Double is
// refused; a LIKE pattern that invites backtracking finishes. A refused
// filter leaves the one in force.
TEST(CriteriaBounds, FiltersFromOutsideStayWithinBoundsAndGiveTheRightRows) {
  auto rs = Numbered(20);
  rs->AppendLoaded({Value(21), Value(std::string(200, 'a')), Value()});
  std::string ors = "ITEMID = 0", ands = "ITEMID > 0";
  for (int i = 1; i < 150000; ++i) {
    ors += " OR ITEMID = " + std::to_string(i == 7 || i == 14 ? i : 100000 + i);
    ands += " AND ITEMID <> " + std::to_string(i % 2 == 0 ? i : 1000000);
  }
  const std::string nested =
      Repeat("(", kMaxCriteriaNesting) + "ITEMID = 2" + Repeat(")", kMaxCriteriaNesting);
  struct Case {
    std::string criteria;
    std::vector<int> ids;
    const char* error = nullptr;
  };
  const Case cases[] = {
      {nested, {2}},
      {"(" + nested + ")", {2}, "nest more than 100"},
      {Repeat("(", 30000) + "ITEMID = 1" + Repeat(")", 30000), {2}, "nest"},
      {ors, {7, 14}},
      {ands, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21}},
      {"ITEMID = 1 OR ITEMID > 3 AND ITEMID < 6 OR NAME = 'n20'", {1, 4, 5, 20}},
      {"ITEMID < 99999999999 AND ITEMID > -99999999999 AND ITEMID > 18", {19, 20, 21}},
      {"AMOUNT < " + std::string(400, '9'), {19, 20, 21}, "is not a number"},
      {"NAME LIKE '*a*a*a*a*a*a*a*a*a*a*a*a*b'", {}},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(ErrorNumber([&] { rs->SetFilter(c.criteria); }, &why),
              c.error ? err::kBadArguments : 0)
        << c.criteria.substr(0, 80);
    EXPECT_NE(why.find(c.error ? c.error : ""), std::string::npos) << why;
    EXPECT_LT(why.size(), 1000u); // quotes only the start of a long text
    EXPECT_EQ(Ids(*rs), c.ids) << c.criteria.substr(0, 80);
  }
  EXPECT_EQ(ErrorNumber([&] { ParseCriteria(Repeat("(", 30000)); }), err::kBadArguments);
}

// LIKE agrees with its definition on random texts, and patterns that make a
// backtracking matcher take longer than the age of the universe finish (the
// ctest time limit on this binary catches a regression).
TEST(CriteriaBounds, LikeAgreesWithTheDefinitionWithoutBacktracking) {
  std::mt19937 rng(7);
  const std::string alphabet = "ab*%_?";
  for (int round = 0; round < 20000; ++round) {
    std::string t, p;
    for (size_t n = rng() % 9; n > 0; --n)
      t += "ab"[rng() % 2];
    for (size_t n = rng() % 8; n > 0; --n)
      p += alphabet[rng() % alphabet.size()];
    ASSERT_EQ(LikeMatch(t, p), LikeOracle(t, p)) << "\"" << t << "\" LIKE \"" << p << "\"";
  }
  EXPECT_TRUE(LikeMatch("Front Bumper", "front*"));
  EXPECT_FALSE(LikeMatch("Front Bumper", "bumper"));

  const std::string value(1000, 'a');
  EXPECT_FALSE(LikeMatch(value, Repeat("*a", 30) + "*b"));
  EXPECT_TRUE(LikeMatch(value + "b", Repeat("%a", 30) + "%b"));
  EXPECT_FALSE(LikeMatch(value, Repeat("*", 500) + Repeat("a", 999) + "?b"));
}

// An integer field never equals a value outside its range; a Double field
// finds it. Skipping past the end finds nothing, by the index (ITEMID) and
// by a scan (NAME) alike; a negative skip moves against the direction, and
// a backward search that starts past the end starts at the last record.
TEST(CriteriaBounds, FindsAtTheEdges) {
  auto rs = Numbered(5);
  const auto fwd = adSearchForward, back = adSearchBackward;
  const FindCase cases[] = {
      {"ITEMID = 99999999999", 0, fwd, adBookmarkFirst, 0},
      {"ITEMID = -4294967297", 0, fwd, adBookmarkFirst, 0},
      {"ITEMID = 2.5", 0, fwd, adBookmarkFirst, 0},
      {"AMOUNT = 20000000000", 0, fwd, adBookmarkFirst, 2},
      {"ITEMID = 1", LONG_MAX, fwd, adBookmarkLast, 0},
      {"NAME = 'n1'", LONG_MAX, fwd, adBookmarkLast, 0},
      {"NAME = 'n2'", LONG_MAX, fwd, adBookmarkCurrent, 0},
      {"ITEMID = 5", LONG_MAX, back, adBookmarkLast, 0},
      {"ITEMID = 5", -10, back, adBookmarkLast, 5},
      {"NAME = 'n5'", -10, back, adBookmarkLast, 5},
      {"ITEMID = 5", LONG_MIN, back, adBookmarkLast, 5},
      {"NAME = 'n5'", LONG_MIN, back, adBookmarkLast, 5},
      {"ITEMID = 4", 2, fwd, adBookmarkFirst, 4},
      {"ITEMID = 2", 2, fwd, adBookmarkFirst, 0},
  };
  ExpectFinds(*rs, cases, true);
}
