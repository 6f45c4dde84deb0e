#pragma once
// The labour editor under test: a small SQLite catalogue built by the test,
// a quote record set, and the editor opened through CForms with a scripted
// user.

#include "../editor/editor_fixture.hpp"
#include "host/component_state.hpp"
#include "labour/frm_labour.hpp"

namespace belvane::test {

// The names every labour test uses.
using labour::frmLabour;
namespace col = labour::col;

// One labour item of a schedule.
struct CatalogueItem {
  int schedule;
  std::string schedId;
  std::string itemNo;
  std::string script;
  std::optional<std::string> rr; // as stored: a number, or enciphered text
  std::optional<std::string> pt;
  int allow;
  std::string bodyId = "";
};

class LabourFixture : public EditorFixture {
protected:
  LabourFixture()
      : EditorFixture("labour",
                      "0123456789ABCDEF0F1E2D3C4B5A69788796A5B4C3D2E1F0FEDCBA987654321000112233") {}

  // The quote's context, as a host passes it.
  std::string schedType = "NRMA";
  std::string quoteNo = "Q1001", subQuoteNo = "0";
  std::string make = "FORD", modelId = "12", bodyId = "B1";
  std::string schedId = "N1", mtaId = "M1", thirdId = "T1";
  double rrRate = 55, raRate = 60, ptRate = 65;
  bool defaultSched = false, insurerChanged = false;

  // The catalogue every test starts with, unless it replaces it.
  static std::vector<CatalogueItem> StandardItems() {
    return {
        {0, "N1", "100", "BONNET R&I", "1.5", "0.8", 7},
        {0, "N1", "110", "FRONT BUMPER BAR", cipher::EncryptField("2.25"),
         cipher::EncryptField("1,234.5"), 5},
        {0, "N1", "120", "L/H FRONT GUARD", "1", "2", 1},
        {0, "N1", "130", "", "0.5", "0.5", 7},
        {0, "N1", "140", "Roof panel", "3", "4", 6},
        {1, "M1", "200", "MTA WINDSCREEN", "2", "", 4},
        {3, "N1", "300", "CP DOOR SKIN", "1.2", "1.4", 7},
    };
  }

  void SetUp() override {
    EditorFixture::SetUp();
    BuildCatalogue(StandardItems());
  }

  void BuildCatalogue(const std::vector<CatalogueItem>& items) {
    WriteCatalogue([&](data::tools::CatalogueWriter& writer) {
      for (const auto& it : items)
        writer.Insert("LABOUR_ITEM", {data::Value(int16_t(it.schedule)), data::Value(it.schedId),
                                      it.bodyId.empty() ? data::Value() : data::Value(it.bodyId),
                                      data::Value(it.itemNo), data::Value(it.script),
                                      it.rr ? data::Value(*it.rr) : data::Value(),
                                      it.pt ? data::Value(*it.pt) : data::Value(),
                                      data::Value(int16_t(it.allow))});
    });
  }

  // Adds a stored labour record to the quote.
  void AddRecord(int id, const std::string& itemNo, const std::string& script,
                 const std::string& category, std::optional<double> hours, int report = 0,
                 std::optional<double> rate = std::nullopt, const std::string& allow = "7",
                 const std::string& tag = "1", bool deleted = false) {
    const char* field = category == "R&R" ? "rrhour" : category == "RA" ? "rahour" : "pthour";
    AddItem({{"ITEMID", id},
             {"DELITEM", deleted},
             {"tag", tag},
             {"qtnno", quoteNo},
             {"subquote", subQuoteNo},
             {"itemno", itemNo},
             {"script", script},
             {"Category", category},
             {field, Opt(hours)},
             {"report_on", int16_t(report)},
             {"blend", int16_t(0)},
             {"allow_tick", allow},
             {"rr_rate2", rate.value_or(rrRate)},
             {"partno", ""}});
  }

  // Opens the editor through CForms; `script` plays the user while it is
  // open (the form is closed by its close box if the script leaves it open).
  long Open(EQuoteEditMode mode, std::function<void(labour::frmLabour&)> script = {}) {
    OnTheForm(script);
    return forms.ShowLabourForm(quote, schedType, quoteNo, subQuoteNo, make, modelId, bodyId,
                                schedId, mtaId, thirdId, rrRate, raRate, ptRate, defaultSched,
                                insurerChanged, mode);
  }

  // The quote's records (in record set order) as "itemno Category hours".
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    data::Recordset& rs = *quote;
    if (rs.RecordCount() == 0) return out;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
      const std::string cat = rs.Collect("Category").ToText();
      const char* field = cat == "R&R" ? "rrhour" : cat == "RA" ? "rahour" : "pthour";
      out.push_back(rs.Collect("itemno").ToText() + " " + cat + " " + rs.Collect(field).ToText());
    }
    return out;
  }
};

} // namespace belvane::test
