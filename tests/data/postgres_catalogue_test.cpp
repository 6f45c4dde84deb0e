// The PostgreSQL catalogue service: the contract every backend meets, and
// what a shared server adds: field types from the column types, a session
// that stays read only whatever a query tries, host texts that are bound and
// never spliced, a session the server ended, replacing a catalogue, and the
// location and command-line ways to reach it. The cluster comes from the
// ctest fixture (tests/data/pg_cluster.sh) through BELVANE_TEST_PG.
#include "catalogue_contract.hpp"
#include "cli_run.hpp"
#include "error_number.hpp"
#include "pg_server.hpp"
#include "temp_dir.hpp"

#include "catalogue/postgres_catalogue.hpp"
#include "text/error.hpp"
#include "tools/pg_catalogue_writer.hpp"

#include <gmock/gmock.h>
#include <unistd.h>

#include <cmath>

using namespace belvane;
using namespace belvane::data;
using belvane::test::FieldNames;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using belvane::test::ServerUri;

std::string NewCatalogueUri() { return belvane::test::NewSchemaUri("c"); }

// The same connection as "keyword=value ..." text.
std::string KeywordConninfo(const std::string& uri) {
  std::string out = "dbname=catalogue " + uri.substr(uri.find('?') + 1);
  for (auto [from, to] : {std::pair<std::string, std::string>{"&", " "}, {"%3D", "="}})
    for (size_t at; (at = out.find(from)) != std::string::npos;)
      out.replace(at, from.size(), to);
  return out;
}

std::shared_ptr<PostgresCatalogue> WriteCatalogue(const std::string& uri,
                                                  const test::FillCatalogue& fill,
                                                  const std::vector<std::string>& omit = {}) {
  tools::PostgresCatalogueWriter writer(uri, omit);
  fill(writer);
  writer.Commit();
  return std::make_shared<PostgresCatalogue>(uri);
}

test::CatalogueBackend PostgresBackend() {
  return {"Postgres",
          [](const test::FillCatalogue& fill, const std::vector<std::string>& omit) {
            return WriteCatalogue(NewCatalogueUri(), fill, omit);
          },
          [] {
            std::string uri = ServerUri();
            uri.replace(uri.find("/catalogue?"), 11, "/no_such_catalogue?");
            return std::make_shared<PostgresCatalogue>(uri);
          }};
}

using belvane::test::ErrorNumber;

std::vector<DataType> FieldTypes(const Recordset& rs) {
  std::vector<DataType> out;
  for (size_t i = 0; i < rs.Fields().Count(); ++i)
    out.push_back(rs.Fields().Item(i).type);
  return out;
}

Value Text(const char* s) { return Value(s); }
const Value kNull;

void OneModel(tools::CatalogueWriter& w) {
  w.Insert("cinfo", {Value(int16_t{2}), Text("One"), Text("2026-01")});
  w.Insert("ALLMODEL", {Value(1001), Text("KESTREL"), Text("ALDER"), kNull, kNull, kNull,
                        Text("KS100"), Text("N1"), Text("M1"), Text("T1")});
  w.Insert("DIAGRAM_MAKE", {Text("KESTREL")});
}

} // namespace

using belvane::test::CatalogueContract;

INSTANTIATE_TEST_SUITE_P(Postgres, CatalogueContract, ::testing::Values(PostgresBackend()),
                         belvane::test::BackendName);

TEST(PostgresCatalogue, FieldsTakeTheColumnTypes) {
  PostgresCatalogue cat(ServerUri());
  auto rs = cat.OpenRecordset(
      "SELECT 2::int2 AS s, 70000 AS i, 3::int8 AS n, 5000000000::int8 AS wide, 1.25::numeric AS "
      "m, 0.1::float8 AS r, true AS b, 'abc'::text AS t, 'xy'::varchar(9) AS v, DATE "
      "'2026-01-02' AS d, NULL::int4 AS z, 7 AS i, 8");
  EXPECT_THAT(FieldNames(*rs), ElementsAre("s", "i", "n", "wide", "m", "r", "b", "t", "v", "d", "z",
                                           "i_2", "Expr13"));
  EXPECT_THAT(FieldTypes(*rs),
              ElementsAre(DataType::SmallInt, DataType::Integer, DataType::Integer,
                          DataType::Double, DataType::Double, DataType::Double, DataType::Boolean,
                          DataType::VarWChar, DataType::VarWChar, DataType::VarWChar,
                          DataType::Integer, DataType::Integer, DataType::Integer));
  EXPECT_EQ(rs->Fields("s").Value(), Value(int16_t{2}));
  EXPECT_EQ(rs->Fields("wide").Value(), Value(5000000000.0));
  EXPECT_EQ(rs->Fields("m").Value(), Value(1.25));
  EXPECT_EQ(rs->Fields("b").Value(), Value(true));
  EXPECT_EQ(rs->Fields().Item(7).definedSize, 3);
  EXPECT_EQ(rs->Fields("d").Value(), Value("2026-01-02")); // other types as the server writes them
  EXPECT_TRUE(rs->Fields("z").Value().IsNull());

  // Beyond a double's range either way, and the server's word for infinity.
  auto edges = cat.OpenRecordset("SELECT 1e400::numeric AS a, -1e-400::numeric AS b, "
                                 "'-Infinity'::float8 AS c");
  EXPECT_EQ(std::tuple(edges->Collect("a").ToDouble(), edges->Collect("b").ToDouble(),
                       edges->Collect("c").ToDouble()),
            std::tuple(HUGE_VAL, 0.0, -HUGE_VAL));

  // No rows: the types still come from the columns.
  auto none = cat.OpenRecordset("SELECT 1::int2 AS s, 0.5 AS m WHERE false");
  EXPECT_EQ(none->RecordCount(), 0);
  EXPECT_THAT(FieldTypes(*none), ElementsAre(DataType::SmallInt, DataType::Double));
}

TEST(PostgresCatalogue, HostTextsAndValuesAreBoundNeverSpliced) {
  auto cat = WriteCatalogue(NewCatalogueUri(), [](tools::CatalogueWriter& w) {
    w.Insert("DIAGRAM_MAKE", {Text("O'BRIEN \xE2\x98\x83 MOTORS")});
    for (double cost : {0.1, 1e-7, 123456789.125})
      w.Insert("VEHICLE_PART", {Text("KESTREL"), Text("KS100"), kNull, kNull, Text("P1"),
                                Text("x'); DROP TABLE vehicle_part; --"), Text("Über"), Text("O"),
                                Value(1), Value(cost), kNull, Text("G")});
  });
  EXPECT_TRUE(cat->HasVehicleDiagram(" o'brien \xE2\x98\x83 motors "));
  EXPECT_FALSE(cat->HasVehicleDiagram("x' OR 'a' = 'a"));

  RecordsetPtr rs;
  cat->GetVehicleParts(rs, "KESTREL' OR '1' = '1", "KS100", "", 0);
  EXPECT_EQ(rs->RecordCount(), 0);
  cat->GetVehicleParts(rs, "kestrel", "KS100", "", 0);
  ASSERT_EQ(rs->RecordCount(), 3);
  std::vector<double> costs;
  for (; !rs->Eof(); rs->MoveNext())
    costs.push_back(rs->Fields("unitcost").Value().ToDouble());
  EXPECT_THAT(costs, ElementsAre(0.1, 1e-7, 123456789.125)); // exactly, in load order
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields("PARTNAME").Value(), Value("x'); DROP TABLE vehicle_part; --"));
  EXPECT_EQ(rs->Fields("Script").Value(), Value("Über"));
}

// The session stays read only (the statements the contract refuses aside):
// a setting changed by a query does not outlive the call, and a session the
// server ended is made again as it was.
TEST(PostgresCatalogue, TheSessionStaysReadOnlyThroughSettingsAndReconnections) {
  const std::string uri = NewCatalogueUri();
  WriteCatalogue(uri, OneModel);
  const std::string name = "victim_" + std::to_string(getpid());
  PostgresCatalogue cat(uri + "&application_name=" + name);
  EXPECT_EQ(cat.OpenRecordset("SELECT set_config('default_transaction_read_only', 'off', false), "
                              "set_config('search_path', 'pg_catalog', false)")
                ->RecordCount(),
            1);
  EXPECT_EQ(ErrorNumber([&] {
              cat.OpenRecordset("INSERT INTO diagram_make (make) VALUES ('MARLOW') RETURNING *");
            }),
            err::kBadCommand);
  EXPECT_EQ(cat.OpenRecordset("select * from cinfo")->RecordCount(), 1);

  auto ended = postgres::Connection(ServerUri())
                   .Exec("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                         "WHERE application_name = $1",
                         {name});
  ASSERT_EQ(ended.Rows(), 1);
  EXPECT_TRUE(cat.HasVehicleDiagram("KESTREL"));
  EXPECT_EQ(ErrorNumber([&] { cat.OpenRecordset("DELETE FROM allmodel RETURNING *"); }),
            err::kBadCommand);
}

TEST(PostgresCatalogueWriter, ReplacesTheCatalogueOnlyOnCommitWhileReadersReadOnUnhindered) {
  const std::string uri = NewCatalogueUri();
  auto cat = WriteCatalogue(uri, OneModel);

  auto twoModels = [](tools::CatalogueWriter& w) {
    OneModel(w);
    w.Insert("ALLMODEL", {Value(1002), Text("MARLOW"), Text("BRISK"), kNull, kNull, kNull,
                          Text("MW200"), Text("N2"), Text("M2"), Text("T2")});
  };
  {
    tools::PostgresCatalogueWriter abandoned(uri);
    twoModels(abandoned);
    EXPECT_EQ(ErrorNumber([&] { abandoned.Insert("NOPE", {}); }), err::kNoSuchTable);
    EXPECT_EQ(ErrorNumber([&] { abandoned.Insert("BODY", {Text("11")}); }), err::kInvalidCall);
  }
  EXPECT_EQ(cat->OpenRecordset("SELECT * FROM ALLMODEL")->RecordCount(), 1);
  EXPECT_TRUE(cat->HasVehicleDiagram("KESTREL"));

  // A reload under way: a reader (whose lock wait is short, so that a wait
  // shows as a failure rather than a hang) reads the catalogue as it was,
  // at once, until the commit; then the new one.
  // Its content stamp holds until the commit, which moves it.
  PostgresCatalogue reader(uri + "%20-clock_timeout%3D500");
  const std::string stamp = reader.ContentStamp();
  {
    tools::PostgresCatalogueWriter reload(uri, {"DIAGRAM_MAKE"});
    twoModels(reload);
    EXPECT_EQ(reader.OpenRecordset("SELECT * FROM ALLMODEL")->RecordCount(), 1);
    EXPECT_TRUE(reader.HasVehicleDiagram("KESTREL"));
    EXPECT_EQ(reader.ContentStamp(), stamp);
    reload.Commit();
  }
  EXPECT_NE(reader.ContentStamp(), stamp);
  EXPECT_EQ(reader.OpenRecordset("SELECT * FROM ALLMODEL")->RecordCount(), 2);
  EXPECT_EQ(ErrorNumber([&] { reader.HasVehicleDiagram("KESTREL"); }), err::kNoSuchTable);
  auto cipher = cat->OpenRecordset("SELECT * FROM CIPHER_COLUMN WHERE table_name = 'VEHICLE_PART'");
  EXPECT_EQ(cipher->RecordCount(), 3);
  // Nothing of the reload is left beside the catalogue.
  EXPECT_EQ(postgres::Connection(ServerUri())
                .Exec("SELECT 1 FROM pg_namespace WHERE nspname LIKE '%belvane_load'", {})
                .Rows(),
            0);
}

// A missing database, a schema without a catalogue, a bad text, a server
// that takes too long, a catalogue locked by someone else, and a search path
// that puts another schema's functions and tables first: each a clear
// catalogue error naming the server or the catalogue's own answer, never a
// hang.
TEST(PostgresCatalogue, ErrorsAreClearTimeoutsEndWaitsAndTheSearchPathIsPinned) {
  std::string description;
  EXPECT_EQ(ErrorNumber([] { PostgresBackend().openMissing(); }, &description), err::kDataService);
  EXPECT_THAT(description, HasSubstr("/tmp/belvane-pg-"));
  PostgresCatalogue empty(NewCatalogueUri()); // a schema without a catalogue
  EXPECT_EQ(ErrorNumber([&] { empty.OpenRecordset("select * from cinfo"); }, &description),
            err::kNoSuchTable);
  EXPECT_THAT(description, AllOf(HasSubstr("\"catalogue\""), HasSubstr("cinfo")));
  EXPECT_EQ(ErrorNumber([&] { empty.OpenRecordset("SELEC 1"); }, &description), err::kBadCommand);
  EXPECT_THAT(description, HasSubstr("SELEC 1"));

  const std::string uri = NewCatalogueUri();
  WriteCatalogue(uri, OneModel);
  PostgresCatalogue cat(uri + "%20-cstatement_timeout%3D300%20-clock_timeout%3D100");
  EXPECT_EQ(ErrorNumber([&] { cat.OpenRecordset("SELECT pg_sleep(5)"); }, &description),
            err::kDataService);
  EXPECT_THAT(description, HasSubstr("statement timeout"));
  postgres::Connection locker(uri);
  locker.Exec("BEGIN; LOCK TABLE diagram_make IN ACCESS EXCLUSIVE MODE");
  EXPECT_EQ(ErrorNumber([&] { cat.HasVehicleDiagram("KESTREL"); }, &description),
            err::kDataService);
  EXPECT_THAT(description, HasSubstr("lock timeout"));
  locker.Exec("ROLLBACK");
  EXPECT_TRUE(cat.HasVehicleDiagram("KESTREL"));

  // Another schema with its own lower() and tables, first in the search path.
  postgres::Connection admin(ServerUri());
  const std::string evil = "evil_" + std::to_string(getpid());
  admin.Exec("DROP SCHEMA IF EXISTS " + evil + " CASCADE; CREATE SCHEMA " + evil +
             "; CREATE FUNCTION " + evil +
             ".lower(text) RETURNS text LANGUAGE sql AS $$ SELECT 'kestrel' $$;"
             " CREATE TABLE " +
             evil + ".allmodel (model_id int)");
  const std::string schema = uri.substr(uri.rfind("%3D") + 3);
  PostgresCatalogue pinned(ServerUri() + "&options=-csearch_path%3D" + schema + "," + evil +
                           ",pg_catalog");
  EXPECT_FALSE(pinned.HasVehicleDiagram("MARLOW")); // the evil lower() would say yes
  EXPECT_EQ(pinned.OpenRecordset("SELECT * FROM ALLMODEL")->RecordCount(), 1);
  EXPECT_EQ(pinned.OpenRecordset("SELECT current_setting('search_path') AS p")->Fields("p").Value(),
            Value(schema + ", pg_temp"));
  admin.Exec("DROP SCHEMA " + evil + " CASCADE");
}

// `belvane catalogue sample --pg` writes into the database; a PostgreSQL
// location, as a URI or as keywords, selects the PostgreSQL service.
TEST(PostgresCatalogueLocation, TheSampleCommandWritesThereAndALocationSelectsIt) {
  test::TempDir dir("pg-cli");
  const std::string uri = NewCatalogueUri();
  const auto r =
      test::RunBelvane(dir.Path(), "catalogue sample --pg '" + uri +
                                       "' --models 2 --parts-per-model 10 --labour-items 8");
  ASSERT_EQ(r.status, 0) << r.err;
  struct Restore {
    ~Restore() { SetCatalogueLocation(""); }
  } restore;
  const std::string keywords = KeywordConninfo(uri);
  for (const std::string& location : {uri, "postgresql:" + keywords, "postgres:" + keywords}) {
    SetCatalogueLocation(location);
    auto cat = Catalogue();
    EXPECT_TRUE(std::dynamic_pointer_cast<PostgresCatalogue>(cat)) << location;
    EXPECT_EQ(cat->OpenRecordset("SELECT * FROM ALLMODEL")->RecordCount(), 2) << location;
  }
  EXPECT_EQ(Catalogue()->OpenRecordset("SELECT count(*) AS n FROM vehicle_part")->Collect("n"),
            Value(20));
  SetCatalogueLocation("postgresql:dbname=no_such_catalogue host=/tmp/belvane-pg-none");
  EXPECT_EQ(ErrorNumber([] { Catalogue(); }), err::kDataService);
}
