#pragma once
// What the labour and parts editor tests share: a catalogue location in a
// scratch folder, a quote record set, the headless runtime with a
// simulated user, CForms, and the field key of the tests' own.

#include "../data/temp_dir.hpp"
#include "catalogue/catalogue.hpp"
#include "catalogue/sqlite_catalogue.hpp"
#include "cipher/field.hpp"
#include "entry/cforms.hpp"
#include "forms/keys.hpp"
#include "forms/runtime.hpp"
#include "forms/simulated_user.hpp"
#include "grid/flex_grid.hpp"
#include "quotes/quote_store.hpp"
#include "text/error.hpp"
#include "text/number.hpp"
#include "tools/catalogue_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace belvane::test {

namespace keys = forms::keys;
namespace msgbox = forms::msgbox;

// Passes every call to the catalogue underneath and keeps what was asked;
// the record sets it hands back may be reshaped as a host's own might be:
// none at all, closed, or with the fields in reverse order (one left out)
// and one more.
class WatchingCatalogue : public data::CatalogueDataObject {
public:
  enum class Shape { AsGiven, None, Closed, Reordered };
  explicit WatchingCatalogue(std::shared_ptr<data::CatalogueDataObject> inner)
      : inner_(std::move(inner)) {}
  Shape shape = Shape::AsGiven;
  std::string leftOut; // a field Reordered leaves out
  std::vector<std::string> texts, partsAsked;
  std::vector<long> schedules;
  data::RecordsetPtr handed; // the last record set handed on

  data::RecordsetPtr Reshape(data::RecordsetPtr rs) {
    if (shape == Shape::None) rs = nullptr;
    if (shape == Shape::Closed) rs->Close();
    if (shape == Shape::Reordered) {
      auto out = std::make_shared<data::Recordset>();
      std::vector<size_t> order;
      for (size_t i = rs->Fields().Count(); i-- > 0;)
        if (rs->Fields().Item(i).name != leftOut) order.push_back(i);
      for (size_t i : order)
        out->Fields().Append(rs->Fields().Item(i).name, rs->Fields().Item(i).type);
      out->Fields().Append("EXTRA", data::DataType::VarWChar);
      out->Open();
      for (; !rs->Eof(); rs->MoveNext()) {
        std::vector<data::Value> row;
        for (size_t i : order)
          row.push_back(rs->Fields(i).Value());
        row.emplace_back("extra");
        out->AppendLoaded(row);
      }
      if (out->RecordCount() > 0) out->MoveFirst();
      rs = out;
    }
    return handed = rs;
  }
  data::RecordsetPtr OpenRecordset(const std::string& sql, long a, long b) override {
    texts.push_back(sql);
    auto rs = inner_->OpenRecordset(sql, a, b);
    return shape == Shape::None || shape == Shape::Closed ? Reshape(rs) : rs;
  }
  void GetLabourItems(data::RecordsetPtr& rs, long schedule, const std::string& first,
                      const std::string& second, const std::string& body) override {
    schedules.push_back(schedule);
    inner_->GetLabourItems(rs, schedule, first, second, body);
    rs = Reshape(rs);
  }
  void GetVehicleParts(data::RecordsetPtr& rs, const std::string& mk, const std::string& cat,
                       const std::string& body, int16_t state) override {
    partsAsked.push_back(cat);
    inner_->GetVehicleParts(rs, mk, cat, body, state);
    rs = Reshape(rs);
  }
  bool HasVehicleDiagram(const std::string& mk) override { return inner_->HasVehicleDiagram(mk); }

private:
  std::shared_ptr<data::CatalogueDataObject> inner_;
};

class EditorFixture : public ::testing::Test {
protected:
  EditorFixture(const char* folder, const char* fieldKey) : dir(folder), fieldKey_(fieldKey) {}

  TempDir dir;
  data::RecordsetPtr quote = data::QuoteStore::NewItemRecordset();
  forms::HeadlessRuntime& runtime = forms::ThreadHeadlessRuntime();
  forms::SimulatedUser user;
  CForms forms;
  text::ScopedNumberLocale locale{{".", ","}};

  void SetUp() override {
    cipher::SetFieldKeyText(fieldKey_);
    runtime.Reset();
  }

  void TearDown() override {
    data::SetCatalogueDataObject(nullptr);
    data::SetCatalogueLocation("");
    cipher::ResetFieldKey();
    EXPECT_TRUE(runtime.UnhandledErrors().empty())
        << "a handler failed: " << runtime.UnhandledErrors().front().description;
  }

  // A fresh catalogue file, without the tables `without`, for `fill` to
  // write; the editors read it next.
  void WriteCatalogue(const std::function<void(data::tools::CatalogueWriter&)>& fill,
                      const std::vector<std::string>& without = {}) {
    const std::string path = dir.File("catalogue-" + std::to_string(++catalogues_) + ".db");
    data::tools::SqliteCatalogueWriter writer(path, without);
    fill(writer);
    writer.Commit();
    data::SetCatalogueLocation(path);
  }

  // Watches the calls to the catalogue the editors read next.
  std::shared_ptr<WatchingCatalogue> Watch() {
    auto watching = std::make_shared<WatchingCatalogue>(
        std::make_shared<data::SqliteCatalogue>(data::CatalogueLocation()));
    data::SetCatalogueDataObject(watching);
    return watching;
  }

  // Plays `script` on the next modal form (the close box closes it if the
  // script leaves it open).
  template <class F> void OnTheForm(std::function<void(F&)> script) {
    runtime.QueueModal([script](forms::Form& f) {
      if (script) script(static_cast<F&>(f));
    });
  }

  // Appends a record with these fields to the quote.
  void AddItem(std::initializer_list<std::pair<const char*, data::Value>> fields) {
    quote->AddNew();
    for (const auto& [name, value] : fields)
      quote->Collect(name, value);
  }
  template <class T> static data::Value Opt(const std::optional<T>& v) {
    return v ? data::Value(*v) : data::Value();
  }

  // Marks the quote's records as stored (as a host's load leaves them).
  void Stored() { quote->AcceptChanges(); }

  void Alt(char letter) { user.PressKey(letter, forms::kAltMask); }

  // The texts of a grid row up to `lastCol` (all by default), '|'-separated.
  static std::string RowText(const grid::FlexGrid& g, int row, int lastCol = -1) {
    std::string out;
    const int last = lastCol < 0 ? g.Cols() - 1 : lastCol;
    for (int c = 0; c <= last; ++c) {
      if (c) out += '|';
      out += g.TextMatrix(row, c);
    }
    return out;
  }
  // Every row below the titles, as RowText, or only the columns `cols`.
  static std::vector<std::string> Rows(const grid::FlexGrid& g, std::vector<int> cols = {}) {
    std::vector<std::string> rows;
    for (int r = 1; r < g.Rows(); ++r) {
      rows.push_back(cols.empty() ? RowText(g, r) : g.TextMatrix(r, cols[0]));
      for (size_t i = 1; i < cols.size(); ++i)
        rows.back() += "|" + g.TextMatrix(r, cols[i]);
    }
    return rows;
  }
  static bool Grey(const grid::FlexGrid& g, int r, int c) {
    return g.CellStyleAt(r, c).backColor == grid::kGrey;
  }
  // The cells of a row up to `lastCol`: "g" where grey, "-" where not.
  static std::string Greys(const grid::FlexGrid& g, int row, int lastCol) {
    std::string out;
    for (int c = 0; c <= lastCol; ++c)
      out += Grey(g, row, c) ? 'g' : '-';
    return out;
  }
  static bool Highlighted(const grid::FlexGrid& g, int r, int c) {
    return g.CellStyleAt(r, c).backColor == grid::kYellow;
  }

  // Fields of the quote's record that `criteria` finds, '|'-separated
  // ("<Null>" for Null).
  std::string Fields(const std::string& criteria, std::initializer_list<const char*> names) {
    quote->Find(criteria, 0, data::adSearchForward, data::adBookmarkFirst);
    if (quote->Eof()) return "<no record>";
    std::string out;
    for (const char* n : names) {
      const data::Value& v = quote->Collect(n);
      out += (n == *names.begin() ? "" : "|") + (v.IsNull() ? std::string("<Null>") : v.ToText());
    }
    return out;
  }

private:
  const char* fieldKey_;
  int catalogues_ = 0;
};

} // namespace belvane::test
