#pragma once
// The parts editor under test: a small SQLite catalogue built by the test
// (vehicle models, the catalogue's state, vehicle parts with enciphered
// names, numbers and groups, general parts items), a quote record set, and
// the editor opened through CForms with a scripted user.

#include "../editor/editor_fixture.hpp"
#include "host/component_state.hpp"
#include "parts/frm_parts.hpp"

#include <algorithm>

namespace belvane::test {

// The names every parts test uses.
using parts::frmParts;
namespace cat = parts::col::cat;
namespace sel = parts::col::sel;

// One vehicle part of the catalogue, in clear: the fixture enciphers the
// name, number and group as the catalogue stores them.
struct VehiclePart {
  std::string itemNo = "";
  std::optional<std::string> name = std::nullopt; // PARTNAME (enciphered); nullopt: Null
  std::string script = "";                        // plain description, used when the name is blank
  std::optional<std::string> side = std::nullopt;
  int qty = 1;
  std::optional<double> unitcost = std::nullopt;
  std::optional<std::string> partNo = std::nullopt; // enciphered unless blank
  std::optional<std::string> group = std::nullopt;  // enciphered
  std::string make = "FORD", catNo = "FA1";
  std::optional<std::string> bodyId = std::nullopt; // nullopt: every body
  std::optional<int> state = std::nullopt;          // nullopt: every state
};

// One general parts item (ITEM_2).
struct GeneralItem {
  std::string itemNo = "", script = "", category = "PRT";
  std::optional<std::string> side = std::nullopt, group = std::nullopt;
};

// One stored part of the quote.
struct StoredPart {
  int id = 0;
  std::string itemNo = "", script = "";
  std::string side = "O", mark = "";
  double qty = 1;
  std::optional<double> unitcost = 100.0, rrhour = 130.0;
  std::string partno = "";
  int report = 0;
  std::optional<std::string> rev = std::nullopt;
  std::optional<std::string> tag = std::string("1");
  std::optional<bool> deleted = false;
};

class PartsFixture : public EditorFixture {
protected:
  PartsFixture()
      : EditorFixture("parts",
                      "00112233445566778899AABBCCDDEEFF0123456789ABCDEFFEDCBA98765432100F1E2D3C") {}

  // The quote's context, as a host passes it.
  std::string qtnNo = "Q2001", subQuoteNo = "0";
  std::string make = "FORD", modelId = "12", bodyId = "B1";
  double newMarkup = 30, usedMarkup = 20, recoreMarkup = 15, afterMarketMarkup = 10;
  double oldNewMarkup = 25, oldUsedMarkup = 18, oldRecoreMarkup = 12, oldAfterMarketMarkup = 8;

  static std::vector<VehiclePart> StandardParts() {
    return {
        {"P100", "FRONT BUMPER BAR", "", "O", 1, 250.0, "FB-1001", "FRONT BUMPER"},
        {"P110", "FRONT GUARD", "", "L", 1, 1234.5, "FG-22L", "FRONT GUARD"},
        {"P111", "FRONT GUARD", "", "R", 1, std::nullopt, "FG-22R", "FRONT GUARD"},
        {"P120", std::nullopt, "  REAR BUMPER COVER  ", "o", 2, 99.9, "   ", "REAR BUMPER"},
        {"P130", "  ", "bonnet hinge", "", 2, 12.0, std::nullopt, "BONNET"},
        {"P140", "HEADLAMP", "", std::nullopt, 1, 300.0, "HL-9", "HEADLAMP"},
        // Not this vehicle's: another body, another state, another catalogue.
        {"P150", "BODY B2 BUMPER", "", "O", 1, 10.0, "X", "X", "FORD", "FA1", "B2"},
        {"P160", "STATE 3 BUMPER", "", "O", 1, 10.0, "X", "X", "FORD", "FA1", std::nullopt, 3},
        {"P170", "FOCUS BUMPER", "", "O", 1, 10.0, "X", "X", "FORD", "FO1"},
    };
  }

  static std::vector<GeneralItem> StandardItems() {
    return {
        {"G1", "  Bumper bolt kit ", "PRT", "O", "FRONT BUMPER"},
        {"G2", "Paint sundries", "PRT", std::nullopt, std::nullopt},
        {"L1", "NOT A PART", "LAB", "O", std::nullopt},
    };
  }

  void SetUp() override {
    EditorFixture::SetUp();
    BuildCatalogue(StandardParts(), StandardItems());
  }

  void TearDown() override {
    EditorFixture::TearDown();
    EXPECT_FALSE(host::gbPartsFormLoaded);
  }

  // The catalogue; `fill` may add rows of its own (raw parts), and the
  // tables `without` are not made at all.
  void BuildCatalogue(const std::vector<VehiclePart>& parts, const std::vector<GeneralItem>& items,
                      const std::function<void(data::tools::CatalogueWriter&)>& fill = {},
                      const std::vector<std::string>& without = {}) {
    using data::Value;
    WriteCatalogue(
        [&](data::tools::CatalogueWriter& writer) {
          const Value none;
          writer.Insert("ALLMODEL", {Value(int32_t{12}), Value("FORD"), Value("FALCON"),
                                     Value("XR6"), Value(int16_t{2010}), Value(int16_t{2014}),
                                     Value("FA1"), none, none, none});
          writer.Insert("ALLMODEL", {Value(int32_t{13}), Value("FORD"), Value("FOCUS"), none, none,
                                     none, Value("FO1"), none, none, none});
          writer.Insert("cinfo", {Value(int16_t{2}), Value("Test catalogue"), Value("2024-01")});
          auto enciphered = [](const std::optional<std::string>& s) {
            if (!s || s->find_first_not_of(' ') == std::string::npos) return Opt(s); // blank
            return Value(cipher::EncryptField(*s));
          };
          for (const VehiclePart& p : parts)
            writer.Insert("VEHICLE_PART",
                          {Value(p.make), Value(p.catNo), Opt(p.bodyId),
                           p.state ? Value(int16_t(*p.state)) : Value(), Value(p.itemNo),
                           enciphered(p.name), Value(p.script), Opt(p.side), Value(int32_t(p.qty)),
                           Opt(p.unitcost), enciphered(p.partNo), enciphered(p.group)});
          for (const GeneralItem& i : items)
            writer.Insert("ITEM_2", {Value(i.itemNo), Value(i.script), Value(i.category),
                                     Opt(i.side), Opt(i.group)});
          if (fill) fill(writer);
        },
        without);
  }

  // Two stored parts: a new one and a used one.
  void TwoParts() {
    AddPart({1, "P100", "FRONT BUMPER BAR", "O", "", 1, 100.0, 130.0, "FB-1001"});
    AddPart({2, "P140", "HEADLAMP", "O", "U", 2, 300.0, 360.0, "HL-9"});
    Stored();
  }

  void AddPart(const StoredPart& p) {
    AddItem({{"ITEMID", int32_t(p.id)},
             {"DELITEM", Opt(p.deleted)},
             {"tag", Opt(p.tag)},
             {"qtnno", qtnNo},
             {"subquote", subQuoteNo},
             {"itemno", p.itemNo},
             {"script", p.script},
             {"Category", "PRT"},
             {"side", p.side},
             {"mark", p.mark},
             {"qty", p.qty},
             {"unitcost", Opt(p.unitcost)},
             {"rrhour", Opt(p.rrhour)},
             {"partno", p.partno},
             {"report_on", int16_t(p.report)},
             {"Rev", Opt(p.rev)}});
  }

  // Opens the editor through CForms; `script` plays the user while it is
  // open (the form is closed by its close box if the script leaves it open).
  data::Value Open(EQuoteEditMode mode, std::function<void(parts::frmParts&)> script = {}) {
    OnTheForm(script);
    return forms.ShowPartsForm(quote, qtnNo, subQuoteNo, make, modelId, bodyId, newMarkup,
                               usedMarkup, recoreMarkup, afterMarketMarkup, oldNewMarkup,
                               oldUsedMarkup, oldRecoreMarkup, oldAfterMarketMarkup, mode);
  }

  // The quote's live records, sorted, as
  // "itemno|script|side|mark|qty|unitcost|rrhour|partno|report_on|Rev|tag".
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    data::Recordset& rs = *quote;
    if (rs.RecordCount() == 0) return out;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
      std::string r;
      for (const char* f : {"itemno", "script", "side", "mark", "qty", "unitcost", "rrhour",
                            "partno", "report_on", "Rev", "tag"}) {
        if (!r.empty()) r += '|';
        const data::Value& v = rs.Collect(f);
        r += v.IsNull() ? std::string("<Null>") : v.ToText();
      }
      out.push_back(r);
    }
    // Sorted, as the editor leaves the record set sorted; the cursor goes
    // back to the first record, where a host's load leaves it.
    std::sort(out.begin(), out.end());
    rs.MoveFirst();
    return out;
  }
};

} // namespace belvane::test
