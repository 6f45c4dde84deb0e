// The catalogue service as the editors use it: the SQL texts they send, the
// labour and parts queries, the diagram question, and the failures they
// must be able to tell apart.
#include "catalogue_contract.hpp"
#include "decimal_comma.hpp"
#include "error_number.hpp"

#include "cipher/field.hpp"
#include "text/error.hpp"

#include <gmock/gmock.h>

#include <span>

using namespace belvane;
using namespace belvane::data;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Row = std::vector<Value>;

Value Text(const char* s) { return Value(s); }
Value Small(int n) { return Value(static_cast<int16_t>(n)); }
Value Enc(const char* s) { return Value(cipher::EncryptField(s)); }
const Value kNull;

// A small catalogue with one vehicle (KESTREL ALDER, model 1001, catalogue
// KS100, bodies "11" and "12") and enough neighbours to show each filter.
void FillTestCatalogue(tools::CatalogueWriter& w) {
  w.Insert("cinfo", {Small(2), Text("Test catalogue"), Text("2026-01")});
  w.Insert("ALLMODEL", {Value(1001), Text("KESTREL"), Text("ALDER"), Text("S1"), Small(2010),
                        Small(2014), Text("KS100"), Text("N1"), Text("M1"), Text("T1")});
  w.Insert("ALLMODEL", {Value(1002), Text("MARLOW"), Text("BRISK"), kNull, kNull, kNull,
                        Text("MW200"), Text("N2"), Text("M2"), Text("T2")});
  w.Insert("BODY", {Text("11"), Value(1001), Text("4D SEDAN")});
  w.Insert("BODY", {Text("12"), Value(1001), Text("5D HATCHBACK")});
  w.Insert("ITEM_2",
           {Text("G100"), Text("PAINT AND MATERIALS"), Text("PRT"), Text(""), Text("SUNDRIES")});
  w.Insert("ITEM_2",
           {Text("S200"), Text("WHEEL ALIGNMENT"), Text("SUB"), Text(""), Text("SUBLET")});
  w.Insert("ITEM_2",
           {Text("G104"), Text("BUMPER CLIP SET"), Text("PRT"), Text("O"), Text("FRONT BUMPER")});

  // schedule, sched_id, body_id, ItemNo, Script, rrhour, pthour, allow_tick
  auto labour = [&w](int schedule, const char* id, Value body, const char* item, const char* script,
                     Value rr, Value pt, Value allow) {
    w.Insert("LABOUR_ITEM", {Small(schedule), Text(id), std::move(body), Text(item), Text(script),
                             std::move(rr), std::move(pt), std::move(allow)});
  };
  labour(0, "N1", kNull, "L010", "FRONT BUMPER BAR", Value(1.2), Enc("2.5"), Small(7));
  labour(0, "N1", Text("12"), "L9002", "TAILGATE", Enc("1.5"), Value(3.1), Small(7));
  labour(0, "N1", Text(""), "L020", " BONNET R&I ", Value(0.8), kNull, Small(4));
  labour(0, "N1", Text("11"), "L9001", "BOOT LID", Value(1.0), Value(2.8), Small(7));
  labour(0, "N1", kNull, "L025", "BONNET PDR", kNull, kNull, kNull);
  labour(1, "N1", kNull, "L010", "FRONT BUMPER BAR", Value(1.3), Value(2.7), Small(5));
  labour(2, "T2", kNull, "L010", "FRONT BUMPER BAR", Value(1.1), Value(2.2), Small(7));
  labour(3, "N1", kNull, "L010", "FRONT BUMPER BAR", Value(1.4), Value(2.9), Small(7));

  // ItemNo, PARTNAME, Group, unitcost, body_id, state, SIDE, Script, partno,
  // make, cat_no (QTY 1)
  auto part = [&w](const char* item, Value name, const char* group, double cost, Value body = kNull,
                   Value state = kNull, const char* side = "O", Value script = kNull,
                   Value partno = kNull, const char* make = "KESTREL", const char* cat = "KS100") {
    w.Insert("VEHICLE_PART", {Text(make), Text(cat), std::move(body), std::move(state), Text(item),
                              std::move(name), std::move(script), Text(side), Value(1),
                              cost ? Value(cost) : kNull, std::move(partno), Enc(group)});
  };
  part("P001", Enc("FRONT BUMPER BAR COVER"), "FRONT BUMPER", 420.5, kNull, kNull, "O", kNull,
       Enc("KS-52119-A0120"));
  part("P002", Enc("FRONT GUARD PANEL"), "L/H FRONT GUARD", 0, kNull, kNull, "L", kNull, Text(""));
  part("P003", kNull, "BOOT LID", 720, Text("11"), kNull, "O", Text("BOOT LID PANEL"));
  part("P004", Enc("TAILGATE PANEL"), "TAILGATE", 980, Text("12"));
  part("P005", Enc("NUMBER PLATE BRACKET"), "FRONT BUMPER", 18, kNull, Small(2));
  part("P006", Enc("NUMBER PLATE BRACKET (EUROPEAN)"), "FRONT BUMPER", 21, kNull, Small(3));
  part("P007", kNull, "FRONT BUMPER", 1.2, kNull, Small(0), "", Text("FRONT BUMPER CLIP"));
  part("P900", Enc("OTHER MAKE"), "BONNET", 1, kNull, kNull, "O", kNull, kNull, "MARLOW");
  part("P901", Enc("OTHER CATALOGUE"), "BONNET", 1, kNull, kNull, "O", kNull, kNull, "KESTREL",
       "KS999");
  w.Insert("DIAGRAM_MAKE", {Text("KESTREL")});
}

std::vector<std::string> Column(Recordset& rs, const char* field) {
  std::vector<std::string> out;
  for (; !rs.Eof(); rs.MoveNext())
    out.push_back(rs.Fields(field).Value().ToText());
  return out;
}

using RowSink = CatalogueDataObject::RowSink;
using RowViewSink = CatalogueDataObject::RowViewSink;

// Rows streamed are the record set's rows, in order, each value reading as
// the record set's does (through ToText, as a loader reads it); rows handed
// over in place hold exactly the values streamed.
void ExpectStreamedRows(const RecordsetPtr& rs, const std::function<void(RowSink)>& stream,
                        const std::function<void(RowViewSink)>& streamViews) {
  std::vector<std::vector<std::string>> streamed, rows;
  std::vector<std::vector<Value>> values, viewed;
  stream([&](const std::vector<Value>& row) {
    streamed.emplace_back();
    for (const Value& v : row)
      streamed.back().push_back(v.ToText());
    values.push_back(row);
    return true;
  });
  streamViews([&viewed](std::span<const FieldView> row) {
    viewed.emplace_back();
    for (const FieldView& v : row)
      viewed.back().push_back(v.ToValue());
    return true;
  });
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    rows.emplace_back();
    for (size_t i = 0; i < rs->Fields().Count(); ++i)
      rows.back().push_back(rs->Fields(i).Value().ToText());
  }
  EXPECT_EQ(streamed, rows);
  EXPECT_EQ(viewed, values);
}

using belvane::test::ErrorNumber;
using belvane::test::FieldNames;

} // namespace

namespace belvane::test {

std::shared_ptr<CatalogueDataObject>
CatalogueContract::Build(const std::vector<std::string>& omit) {
  return GetParam().build(FillTestCatalogue, omit);
}

} // namespace belvane::test

using belvane::test::CatalogueContract;

TEST_P(CatalogueContract, TheFormsQueriesReadTheModelStateGeneralPartsAndDiagrams) {
  auto rs = cat_->OpenRecordset("SELECT * FROM ALLMODEL WHERE MODEL_ID = 1001");
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Fields("cat_no").Value(), Value("KS100"));
  auto none = cat_->OpenRecordset("SELECT * FROM ALLMODEL WHERE MODEL_ID = 9999", 0, 0);
  EXPECT_EQ(none->State(), adStateOpen);
  EXPECT_TRUE(none->Eof());
  EXPECT_TRUE(none->HasField("cat_no"));
  EXPECT_EQ(cat_->OpenRecordset("select * from cinfo")->Fields("State").Value().ToInt16(), 2);
  auto general = cat_->OpenRecordset("SELECT * FROM ITEM_2 WHERE CATEGORY = 'PRT'");
  EXPECT_THAT(Column(*general, "Group"), ElementsAre("SUNDRIES", "FRONT BUMPER"));
  // Diagrams by make, without regard to case or blanks.
  EXPECT_TRUE(cat_->HasVehicleDiagram(" kestrel "));
  EXPECT_FALSE(cat_->HasVehicleDiagram("MARLOW"));
  EXPECT_FALSE(cat_->HasVehicleDiagram(""));
}

// The items of the schedule for every body and the one asked for, in
// catalogue order; the second id only when the first has none; an empty
// schedule is an open, empty record set. Plain hours are numbers, read
// exactly under a decimal-comma locale too.
TEST_P(CatalogueContract, LabourItemsOfTheScheduleWithTheSecondIdAsFallBack) {
  struct Case {
    long schedule;
    const char* first;
    const char* second;
    const char* body;
    std::vector<std::string> items;
    double firstHours = 0;
  };
  const Case cases[] = {
      {kScheduleNrma, " N1 ", "M1", "12", {"L010", "L9002", "L020", "L025"}, 1.2},
      {kScheduleNrma, "N1", "M1", "11", {"L010", "L020", "L9001", "L025"}, 1.2},
      {kScheduleMta, "M1", "N1", "11", {"L010"}, 1.3}, // nothing under M1
      {kScheduleMta, "", "N1", "11", {"L010"}, 1.3},
      {kScheduleCp, "N1", "", "11", {"L010"}, 1.4},
      {kScheduleThird, "T1", "", "11", {}},
      {kScheduleThird, "", "", "11", {}},
  };
  const test::DecimalCommaLocale german;
  ASSERT_TRUE(german.set) << "no de_DE.UTF-8 locale: run scripts/install-deps.sh";
  RecordsetPtr rs;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.schedule) + c.first + c.second + c.body);
    cat_->GetLabourItems(rs, c.schedule, c.first, c.second, c.body);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_THAT(FieldNames(*rs), ElementsAre("allow_tick", "ItemNo", "Script", "rrhour", "pthour"));
    if (c.firstHours) {
      EXPECT_EQ(rs->Fields("rrhour").Value(), Value(c.firstHours)) << c.firstHours;
    }
    EXPECT_EQ(Column(*rs, "ItemNo"), c.items);
    ExpectStreamedRows(
        rs,
        [&](RowSink row) { cat_->ForEachLabourItem(c.schedule, c.first, c.second, c.body, row); },
        [&](RowViewSink row) {
          cat_->ForEachLabourItemView(c.schedule, c.first, c.second, c.body, row);
        });
  }
  for (long bad : {-1L, 4L}) {
    EXPECT_EQ(ErrorNumber([&] { cat_->GetLabourItems(rs, bad, "N1", "", "11"); }),
              err::kInvalidCall);
    EXPECT_EQ(ErrorNumber([&] {
                cat_->ForEachLabourItem(bad, "N1", "", "11", [](const auto&) { return true; });
              }),
              err::kInvalidCall);
  }

  // The values as stored: enciphered hours (16 or more characters), blanks
  // kept, Nulls (the form reads a Null mask as 7).
  cat_->GetLabourItems(rs, kScheduleNrma, "N1", "M1", "12");
  EXPECT_EQ(rs->Fields("allow_tick").Value().ToInt16(), 7);
  EXPECT_EQ(cipher::DecryptField(rs->Fields("pthour").Value().ToText()), "2.5");
  rs->MoveNext();
  EXPECT_EQ(cipher::DecryptField(rs->Fields("rrhour").Value().ToText()), "1.5");
  rs->MoveNext();
  EXPECT_EQ(rs->Fields("Script").Value(), Value(" BONNET R&I "));
  EXPECT_TRUE(rs->Fields("pthour").Value().IsNull());
  rs->MoveNext();
  EXPECT_TRUE(rs->Fields("allow_tick").Value().IsNull());
}

// Every body and the one asked for, every state and the one asked for;
// not another make's, not another catalogue's; an unknown vehicle has an
// open, empty record set. Costs are exact under a decimal-comma locale.
TEST_P(CatalogueContract, VehiclePartsOfTheMakeCatalogueBodyAndState) {
  const test::DecimalCommaLocale german;
  ASSERT_TRUE(german.set);
  struct Case {
    const char* make;
    const char* catNo;
    const char* body;
    int16_t state;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {" kestrel ", "KS100", "11", 2, {"P001", "P002", "P003", "P005", "P007"}},
      {"KESTREL", "KS100", "12", 3, {"P001", "P002", "P004", "P006", "P007"}},
      {"KESTREL", "", "11", 2, {}},
      {"KESTREL", "NOPE", "11", 2, {}},
      {"NOPE", "KS100", "11", 2, {}},
  };
  RecordsetPtr rs;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.make) + c.catNo);
    rs.reset();
    cat_->GetVehicleParts(rs, c.make, c.catNo, c.body, c.state);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_THAT(FieldNames(*rs), ElementsAre("ItemNo", "PARTNAME", "Script", "SIDE", "QTY",
                                             "unitcost", "partno", "Group"));
    EXPECT_EQ(Column(*rs, "ItemNo"), c.items);
    ExpectStreamedRows(
        rs, [&](RowSink row) { cat_->ForEachVehiclePart(c.make, c.catNo, c.body, c.state, row); },
        [&](RowViewSink row) {
          cat_->ForEachVehiclePartView(c.make, c.catNo, c.body, c.state, row);
        });
  }
  int seen = 0; // a sink that stops early gets no more rows
  cat_->ForEachVehiclePart("KESTREL", "KS100", "11", 2, [&seen](const auto&) {
    ++seen;
    return false;
  });
  EXPECT_EQ(seen, 1);

  cat_->GetVehicleParts(rs, "KESTREL", "KS100", "11", 2);
  EXPECT_EQ(cipher::DecryptField(rs->Fields("PARTNAME").Value().ToText()),
            "FRONT BUMPER BAR COVER");
  EXPECT_EQ(cipher::DecryptField(rs->Fields("partno").Value().ToText()), "KS-52119-A0120");
  EXPECT_EQ(cipher::DecryptField(rs->Fields("Group").Value().ToText()), "FRONT BUMPER");
  EXPECT_EQ(rs->Fields("unitcost").Value().ToDouble(), 420.5);
  rs->MoveNext();
  EXPECT_TRUE(rs->Fields("unitcost").Value().IsNull());
  EXPECT_EQ(rs->Fields("partno").Value(), Value(""));
  rs->MoveNext();
  EXPECT_TRUE(rs->Fields("PARTNAME").Value().IsNull());
  EXPECT_EQ(rs->Fields("Script").Value(), Value("BOOT LID PANEL"));
}

// One read-only statement runs, whatever the text tries.
TEST_P(CatalogueContract, OnlyOneReadOnlyStatementRuns) {
  for (const char* sql :
       {"DELETE FROM ALLMODEL", "UPDATE ALLMODEL SET cat_no = 'X'",
        "INSERT INTO DIAGRAM_MAKE (make) VALUES ('MARLOW')", "CREATE TABLE T (a)",
        "DROP TABLE ALLMODEL", "SELECT 1; DELETE FROM ALLMODEL", "SELECT 1; SELECT 2", "", "  -- x",
        "WITH d AS (DELETE FROM ALLMODEL RETURNING *) SELECT * FROM d",
        "DELETE FROM ALLMODEL RETURNING *",
        "INSERT INTO DIAGRAM_MAKE (make) VALUES ('MARLOW') RETURNING make",
        "SELECT * FROM ALLMODEL FOR UPDATE", "SELECT 1; COMMIT", "COMMIT; SELECT 1",
        "ATTACH DATABASE 'other.db' AS other", "PRAGMA query_only = 0", "VACUUM",
        "SET default_transaction_read_only = off"}) {
    std::string description;
    EXPECT_EQ(ErrorNumber([&] { cat_->OpenRecordset(sql); }, &description), err::kBadCommand)
        << sql << ": " << description;
  }
  // Nothing was changed, and the catalogue still answers.
  EXPECT_EQ(cat_->OpenRecordset("SELECT * FROM ALLMODEL")->RecordCount(), 2);
  EXPECT_FALSE(cat_->HasVehicleDiagram("MARLOW"));
  // A trailing semicolon or comment is still one statement.
  EXPECT_EQ(cat_->OpenRecordset("SELECT * FROM cinfo; -- state")->RecordCount(), 1);
}

TEST_P(CatalogueContract, MissingCataloguesTablesAndColumnsAreErrorsThatNameThem) {
  auto cat = Build({"VEHICLE_PART", "cinfo", "DIAGRAM_MAKE"});
  RecordsetPtr rs;
  std::string description;
  // The parts form passes over a catalogue without vehicle parts by this
  // number, so it must be exactly this one.
  EXPECT_EQ(
      ErrorNumber([&] { cat->GetVehicleParts(rs, "KESTREL", "KS100", "11", 0); }, &description),
      err::kNoSuchTable);
  EXPECT_THAT(description, HasSubstr("VEHICLE_PART"));
  EXPECT_EQ(ErrorNumber([&] { cat->OpenRecordset("select * from cinfo"); }, &description),
            err::kNoSuchTable);
  EXPECT_THAT(description, HasSubstr("cinfo"));
  EXPECT_EQ(ErrorNumber([&] { cat->HasVehicleDiagram("KESTREL"); }), err::kNoSuchTable);

  EXPECT_EQ(ErrorNumber([&] { cat_->OpenRecordset("SELECT nosuch FROM ALLMODEL"); }, &description),
            err::kBadCommand);
  EXPECT_THAT(description, HasSubstr("nosuch"));
  EXPECT_EQ(ErrorNumber([&] { GetParam().openMissing(); }, &description), err::kDataService);
  EXPECT_THAT(description, HasSubstr("no_such_catalogue"));
}
