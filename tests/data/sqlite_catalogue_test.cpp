// The SQLite catalogue: the contract on SQLite, how record set fields are
// typed from the columns, and the calling thread's instance (files that are
// not catalogues: catalogue_cli_test.cpp).
#include "catalogue_contract.hpp"
#include "error_number.hpp"
#include "temp_dir.hpp"

#include "catalogue/sqlite_catalogue.hpp"
#include "db/sqlite_db.hpp"
#include "text/error.hpp"
#include "tools/catalogue_writer.hpp"

#include <gmock/gmock.h>

#include <cstdlib>
#include <optional>
#include <thread>

using namespace belvane;
using namespace belvane::data;
using belvane::test::CatalogueContract;
using belvane::test::ErrorNumber;
using ::testing::HasSubstr;

namespace {

test::CatalogueBackend SqliteBackend() {
  // One folder for the whole run; each catalogue gets its own file.
  static test::TempDir dir("sqlite-contract");
  static int counter = 0;
  return {"Sqlite",
          [](const test::FillCatalogue& fill, const std::vector<std::string>& omit) {
            const std::string path = dir.File("catalogue-" + std::to_string(++counter) + ".db");
            tools::SqliteCatalogueWriter writer(path, omit);
            fill(writer);
            writer.Commit();
            return std::make_shared<SqliteCatalogue>(path);
          },
          [] { return std::make_shared<SqliteCatalogue>(dir.File("no_such_catalogue.db")); }};
}

// A database with arbitrary tables, written with plain SQL.
std::string MakeDatabase(const test::TempDir& dir, const std::string& name, const char* sql) {
  const std::string path = dir.File(name);
  sqlite::Database db(path, sqlite::Database::Mode::Create);
  db.Exec(sql);
  return path;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Sqlite, CatalogueContract, ::testing::Values(SqliteBackend()),
                         test::BackendName);

TEST(SqliteCatalogue, FieldsTakeTheDeclaredTypeOrWhatTheValuesShare) {
  test::TempDir dir("sqlite-types");
  const std::string path = MakeDatabase(dir, "types.db", R"(
    CREATE TABLE t (s SMALLINT, i INTEGER, r REAL, x TEXT, b BOOLEAN, hours, wide INTEGER,
                    odd INTEGER);
    INSERT INTO t VALUES (2, 70000, 1.5, 'a', 1, 1.5, 5000000000, 'abc');
    INSERT INTO t VALUES (NULL, NULL, 2, '7', 0, 'F409B4ADC95996D4', 1, 2);
  )");
  SqliteCatalogue cat(path);
  auto rs = cat.OpenRecordset("SELECT t.*, count(*) OVER () AS n, s, 'k' AS k FROM t");
  auto type = [&](const char* f) { return rs->Fields(f).Type(); };
  EXPECT_EQ(type("s"), DataType::SmallInt);
  EXPECT_EQ(type("i"), DataType::Integer);
  EXPECT_EQ(type("r"), DataType::Double);
  EXPECT_EQ(type("x"), DataType::VarWChar);
  EXPECT_EQ(type("b"), DataType::Boolean);
  EXPECT_EQ(type("hours"), DataType::Variant); // a number and an enciphered text
  EXPECT_EQ(type("wide"), DataType::Double);   // beyond 32 bits
  EXPECT_EQ(type("odd"), DataType::Variant);   // text in an INTEGER column
  EXPECT_EQ(type("n"), DataType::Integer);     // an expression: from its values
  EXPECT_EQ(type("k"), DataType::VarWChar);
  EXPECT_EQ(type("s_2"), DataType::SmallInt); // a repeated name gets a suffix

  EXPECT_EQ(rs->Fields("b").Value(), Value(true));
  EXPECT_EQ(rs->Fields("hours").Value(), Value(1.5));
  EXPECT_EQ(rs->Fields("wide").Value(), Value(5000000000.0));
  rs->MoveNext();
  EXPECT_EQ(rs->Fields("r").Value(), Value(2.0));
  EXPECT_EQ(rs->Fields("x").Value(), Value("7"));
  EXPECT_EQ(rs->Fields("hours").Value(), Value("F409B4ADC95996D4"));
}

// An instance serves one call at a time. While the rows are read for a row
// handler on the worker thread, the handler's own call is refused (the
// worker holds the connection); within a query streamed on its own thread
// it goes ahead.
TEST(SqliteCatalogue, OneCallAtATime) {
  test::TempDir dir("sqlite-one-call");
  SqliteCatalogue cat(MakeDatabase(dir, "parts.db", R"(
    CREATE TABLE VEHICLE_PART (ItemNo, PARTNAME, Script, SIDE, QTY, unitcost, partno, "Group",
                               cat_no, make, body_id, state);
    INSERT INTO VEHICLE_PART (ItemNo, cat_no, make) VALUES ('P1', 'C1', 'M');
    INSERT INTO VEHICLE_PART (ItemNo, PARTNAME, Script, QTY, unitcost, partno, cat_no, make)
      VALUES ('P2', x'41420043', '', 5000000000, 2.5, -7, 'C1', 'M');
    CREATE TABLE DIAGRAM_MAKE (make);
    INSERT INTO DIAGRAM_MAKE VALUES ('M');)"));
  int rows = 0;
  std::string refused;
  cat.ForEachVehiclePart("M", "C1", "", 0, [&](const std::vector<Value>& v) {
    // Each value as it is stored: a blob as its bytes, an integer beyond
    // 32 bits as a double.
    if (++rows == 2) {
      EXPECT_EQ(v,
                (std::vector<Value>{Value("P2"), Value(std::string("AB\0C", 4)), Value(""), Value(),
                                    Value(5000000000.0), Value(2.5), Value(int32_t{-7}), Value()}));
    }
    EXPECT_EQ(ErrorNumber([&] { cat.HasVehicleDiagram("M"); }, &refused), err::kInvalidCall);
    return true;
  });
  EXPECT_EQ(rows, 2);
  EXPECT_THAT(refused, HasSubstr("still being read"));
  bool nested = false;
  cat.StreamRows(
      "SELECT ItemNo FROM VEHICLE_PART", [](const auto&) {},
      [&](const auto&) {
        nested = cat.HasVehicleDiagram("M");
        return false;
      });
  EXPECT_TRUE(nested);
}

// --- The calling thread's instance --------------------------------------------

class ThreadCatalogue : public ::testing::Test {
protected:
  void TearDown() override {
    SetCatalogueDataObject(nullptr);
    SetCatalogueLocation("");
  }
  std::string NewCatalogue(const std::string& name) {
    const std::string path = dir_.File(name);
    tools::SqliteCatalogueWriter writer(path);
    writer.Insert("DIAGRAM_MAKE", {Value(name)});
    writer.Commit();
    return path;
  }
  test::TempDir dir_{"thread-catalogue"};
};

// Each thread has its own instance, made on first use from the location and
// made again when the location changes; a host's object takes precedence on
// its own thread until withdrawn.
TEST_F(ThreadCatalogue, OneInstancePerThreadFromTheLocationOrTheHostAndFailedOpensRetried) {
  SetCatalogueLocation(NewCatalogue("first"));
  auto a = Catalogue();
  EXPECT_EQ(Catalogue(), a);
  EXPECT_TRUE(a->HasVehicleDiagram("first"));
  auto onOtherThread = [] {
    std::shared_ptr<CatalogueDataObject> other;
    std::thread([&other] { other = Catalogue(); }).join();
    return other;
  };
  EXPECT_NE(onOtherThread(), a);
  SetCatalogueLocation(NewCatalogue("second"));
  auto b = Catalogue();
  EXPECT_NE(b, a);
  EXPECT_TRUE(b->HasVehicleDiagram("second"));

  auto host = std::make_shared<SqliteCatalogue>(NewCatalogue("host"));
  SetCatalogueDataObject(host);
  SetCatalogueLocation(NewCatalogue("own")); // does not displace the host's object
  EXPECT_EQ(Catalogue(), host);
  EXPECT_TRUE(onOtherThread()->HasVehicleDiagram("own"));
  SetCatalogueDataObject(nullptr);
  EXPECT_TRUE(Catalogue()->HasVehicleDiagram("own"));

  // A failed open is tried again on the next use.
  const std::string path = dir_.File("later.db");
  SetCatalogueLocation(path);
  std::string description;
  EXPECT_EQ(ErrorNumber([] { Catalogue(); }, &description), err::kDataService);
  EXPECT_THAT(description, HasSubstr(path));
  tools::SqliteCatalogueWriter(path).Commit(); // the file appears: the next call opens it
  EXPECT_FALSE(Catalogue()->HasVehicleDiagram("x"));
}

TEST_F(ThreadCatalogue, TheDefaultLocationComesFromTheEnvironment) {
  std::optional<std::string> saved[2];
  const char* names[] = {"BELVANE_CATALOGUE", "XDG_DATA_HOME"};
  for (int i = 0; i < 2; ++i)
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  setenv("BELVANE_CATALOGUE", "/srv/catalogue.db", 1);
  EXPECT_EQ(CatalogueLocation(), "/srv/catalogue.db");
  SetCatalogueLocation("/elsewhere.db");
  EXPECT_EQ(CatalogueLocation(), "/elsewhere.db");
  SetCatalogueLocation("");
  unsetenv("BELVANE_CATALOGUE");
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(CatalogueLocation(), "/data/belvane/catalogue.db");
  for (int i = 0; i < 2; ++i)
    saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}
