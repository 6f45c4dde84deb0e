// The pieces both editors share: the in-cell editor's arrows, the
// all-or-nothing write-back and the catalogue grids' text search. (Which
// records show, the flag glyphs, Backspace, grid layouts and the redraw
// guard are seen through the editors' own tests.)

#include "../error_number.hpp"
#include "editor/catalogue_search.hpp"
#include "editor/cell_editor.hpp"
#include "editor/quote_items.hpp"
#include "forms/form.hpp"
#include "forms/keys.hpp"
#include "text/strings.hpp"

#include <gtest/gtest.h>

#include <random>

namespace belvane::test {
namespace {

namespace keys = forms::keys;

class ArrowForm : public forms::Form {
public:
  ArrowForm() : Form("ArrowForm") {}
  forms::FlexGrid grid{*this, "grid"};
  forms::TextBox editor{*this, "editor"};

protected:
  void Design() override {
    grid.Rows(3);
    grid.Cols(4);
  }
};

TEST(EditorPieces, ArrowsLeaveTheEditorOnlyAtTheEdgesOfItsText) {
  ArrowForm f;
  f.Load();
  auto& g = f.grid;
  f.editor.Text("abc");
  g.SetCurrentCell(2, 1);
  f.editor.SelStart(1);
  editor::MoveAtTextEdges(f.editor, g, keys::kLeft); // caret inside: stays
  EXPECT_EQ(g.Col(), 1);
  f.editor.SelStart(0);
  editor::MoveAtTextEdges(f.editor, g, keys::kLeft); // column 1: last column above
  EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(1, 3));
  f.editor.SelStart(3);
  editor::MoveAtTextEdges(f.editor, g, keys::kRight); // last column: column 1 below
  EXPECT_EQ(std::pair(g.Row(), g.Col()), std::pair(2, 1));
  editor::MoveAtTextEdges(f.editor, g, keys::kDown); // last row: stays
  EXPECT_EQ(g.Row(), 2);
  editor::MoveAtTextEdges(f.editor, g, keys::kUp);
  EXPECT_EQ(g.Row(), 1);
}

data::RecordsetPtr Items() {
  auto rs = std::make_shared<data::Recordset>();
  rs->Fields().Append("ITEMID", data::DataType::Integer);
  rs->Fields().Append("Tag", data::DataType::VarWChar);
  rs->Fields().Append("DELITEM", data::DataType::Boolean);
  rs->Fields().Append("qty", data::DataType::Double);
  rs->Open();
  auto add = [&](data::Value id, data::Value tag, data::Value deleted) {
    rs->AddNew();
    rs->Collect("ITEMID", id);
    rs->Collect("Tag", tag);
    rs->Collect("DELITEM", deleted);
    rs->Collect("qty", data::Value(1.0));
  };
  add(int32_t{1}, "1", false);
  add(int32_t{2}, "D", false);
  add(data::Value(), "1", false); // added earlier in the session
  add(data::Value(), data::Value(), false);
  add(int32_t{5}, "1", data::Value());
  return rs;
}

TEST(EditorPieces, TheWriteBackIsAllOrNothing) {
  auto rs = Items();
  rs->AcceptChanges();
  grid::FlexGrid g;
  g.Cols(3);
  g.Rows(4);
  for (int r = 1; r <= 3; ++r) {
    g.TextMatrix(r, 0, "P" + std::to_string(r));
    g.TextMatrix(r, 1, "PART " + std::to_string(r));
  }
  const char* titles[] = {"Item No", "Description", "Qty", "", "Id"};
  const editor::WriteBackWords words{&g, "Part", [&](int c) { return titles[c]; }, {}, "test"};
  editor::WritePlan plan;
  plan.Write(1, "1", 4, "part");
  plan.Add("qty", 3.0, 2);
  plan.Write(2, "", 4, "part");
  plan.Add("qty", "lots", 2);
  auto removed = editor::NewRemovedItemsList();
  auto unchanged = [&] {
    for (size_t i = 0; i < rs->StoredCount(); ++i)
      EXPECT_EQ(rs->StoredStatus(i), data::RecordStatus::Unchanged) << i;
  };

  // A value the record set cannot hold: nothing at all is written.
  std::string said;
  EXPECT_EQ(ErrorNumber([&] { editor::WriteBack(*rs, plan, removed.get(), words); }, &said), 13);
  EXPECT_EQ(said, "Part P2 \"PART 2\" in row 2: \"lots\" in \"Qty\" cannot be kept in the "
                  "quote. Correct the cell or clear it. Nothing was saved.");
  unchanged();
  // A record removed in this session, or an id that is no id, is named by
  // its id column.
  plan.records.pop_back();
  editor::AddRemovedItem(*removed, "1");
  EXPECT_EQ(ErrorNumber([&] { editor::WriteBack(*rs, plan, removed.get(), words); }, &said),
            err::kNoCurrentRecord);
  EXPECT_EQ(said.rfind("Part P1 \"PART 1\" in row 1, column \"Id\": its stored part record (1)", 0),
            0u)
      << said;
  plan.records[0].id = "12x";
  EXPECT_EQ(ErrorNumber([&] { editor::WriteBack(*rs, plan, nullptr, words); }), err::kTypeMismatch);
  unchanged();

  // Written: the record removed goes, the record this session appended
  // before goes (its line is appended afresh), the others are kept.
  plan.records[0].id = "1";
  plan.Write(3, "", 4, "part");
  plan.Add("qty", 2.0, 2);
  removed = editor::NewRemovedItemsList();
  editor::AddRemovedItem(*removed, "5");
  editor::WriteBack(*rs, plan, removed.get(), words);
  std::vector<std::string> left;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
    left.push_back(rs->Collect("ITEMID").ToText() + ":" + rs->Collect("qty").ToText());
  EXPECT_EQ(left, (std::vector<std::string>{"1:3", "2:1", ":1", ":2"}));
}

// A plan longer than one block of writes, with runs of two and three writes
// and deletions between them: every written record gets the common write
// and its own, each in its own field; a run that met a block's end stays
// whole.
TEST(EditorPieces, EveryPlannedWriteReachesItsOwnRecordAndField) {
  constexpr int kRecords = 900;
  auto rs = std::make_shared<data::Recordset>();
  rs->Fields().Append("ITEMID", data::DataType::Integer);
  for (const char* f : {"Tag", "itemno", "script"})
    rs->Fields().Append(f, data::DataType::VarWChar);
  rs->Fields().Append("qty", data::DataType::Double);
  rs->Open();
  for (int i = 1; i <= kRecords; ++i) {
    rs->AddNew();
    rs->Collect("ITEMID", data::Value(int32_t{i}));
  }
  rs->AcceptChanges();
  grid::FlexGrid g;
  editor::WritePlan plan;
  plan.common = {{"Tag", "W", -1}};
  for (int i = 1; i <= kRecords; ++i) {
    if (i % 3 == 0) {
      plan.Delete(i, std::to_string(i), 4, "part");
      continue;
    }
    plan.Write(i, std::to_string(i), 4, "part");
    plan.Add("itemno", "I" + std::to_string(i), 0);
    plan.Add("qty", static_cast<double>(i % 50), 2, editor::kQuantityRule);
    if (i % 2 == 0) plan.Add("script", "S" + std::to_string(i), 1);
  }
  editor::WriteBack(*rs, std::move(plan), nullptr, {&g, "Part", [](int) { return ""; }, {}, "t"});
  for (size_t rec = 0; rec < rs->StoredCount(); ++rec) {
    const int i = static_cast<int>(rec) + 1;
    auto at = [&](size_t field) { return rs->StoredValue(rec, field).ToText(); };
    if (i % 3 == 0) {
      EXPECT_EQ(rs->StoredStatus(rec), data::RecordStatus::Deleted) << i;
      continue;
    }
    EXPECT_EQ(at(0) + "|" + at(1) + "|" + at(2) + "|" + at(3) + "|" + at(4),
              std::to_string(i) + "|W|I" + std::to_string(i) + "|" +
                  (i % 2 ? "" : "S" + std::to_string(i)) + "|" + std::to_string(i % 50));
  }
}

// The rows the search gives are those a plain upper-case scan gives: random
// texts of both cases (ASCII, Latin-1, cases of different lengths), digits
// and blanks, searched for their own pieces, short, repeated and absent
// needles; again after each kind of change to the texts (a stale signature
// would hide a changed row, or name rows no longer there).
TEST(CatalogueSearch, FindsTheRowsAScanFindsBeforeAndAfterTheTextsChange) {
  std::mt19937 random(20261209);
  const char* pieces[] = {"a", "A", "b", "r", " ", "1", "é", "É", "ÿ", "Ÿ", "š", "aa", "BUMPER"};
  auto text = [&](unsigned most, std::string t = {}) {
    for (unsigned n = random() % most; n > 0; --n)
      t += pieces[random() % std::size(pieces)];
    return t;
  };
  grid::FlexGrid g;
  g.Cols(7);
  for (int r = 0; r < 600; ++r)
    g.AddItem(text(4) + "\t" + text(30) + "\t" + text(6));
  editor::CatalogueSearch search(0, 1);
  auto agree = [&](const char* when) {
    std::vector<std::string> needles = {"", "A", "AA", "AAA", "ÉÉ", "ZZZ", "BUMPER BUMPER BUMPER"};
    for (int k = 0; k < 60; ++k) {
      const std::string_view from = g.TextView(1 + static_cast<int>(random() % 500), 1);
      needles.push_back(
          text::UCase(from.substr(from.empty() ? 0 : random() % from.size(), random() % 24)));
    }
    for (const std::string& needle : needles) {
      std::vector<int> scan;
      for (int r = 1; r < g.Rows(); ++r)
        if (text::UCase(g.TextView(r, 0)).find(needle) != std::string::npos ||
            text::UCase(g.TextView(r, 1)).find(needle) != std::string::npos)
          scan.push_back(r);
      ASSERT_EQ(search.Rows(g, needle), scan) << when << ": " << needle;
    }
  };
  agree("first search"); // which signs the rows for the other needles
  g.TextMatrix(7, 1, "xx bumper xx");
  g.AddItem("NEW\ttailgate bumper");
  g.RemoveItem(3);
  g.AddItem("\t\tBUMPER", 2);
  agree("cells changed, rows added and removed");
  g.Cols(2);
  agree("columns dropped");
}

} // namespace
} // namespace belvane::test
