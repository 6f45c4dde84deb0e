// frmParts: the available parts (the vehicle's catalogue parts, then the
// general parts items), the text search over them, and adding an available
// part or a search result to the quote's parts.

#include "catalogue/catalogue.hpp"
#include "cipher/field.hpp"
#include "diagram/frm_butterfly.hpp"
#include "editor/grid_layout.hpp"
#include "editor/kept_list.hpp"
#include "forms/keys.hpp"
#include "forms/runtime.hpp"
#include "parts/frm_parts.hpp"
#include "text/error.hpp"
#include "text/number.hpp"
#include "text/strings.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace belvane::parts {

namespace {

namespace cat = col::cat;
namespace sel = col::sel;

// The vehicle part fields, in the order the catalogue gives them.
enum VehicleField { kItemNo, kPartName, kScript, kSide, kQty, kUnitcost, kPartNo, kGroup };

// A field's text without a copy where the value is a text already.
std::string_view TextOf(const data::FieldView& v, std::string& scratch) {
  if (const std::string_view* t = v.TextIf()) return *t;
  scratch = v.ToText();
  return scratch;
}

// Without the spaces at either end (as Trim).
std::string_view Trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The texts of a vehicle part row that are kept enciphered: the part name,
// the part number and the group, deciphered together (side by side, about
// twice as quick as one at a time). A blank one is empty.
struct PartClearTexts {
  std::array<std::string, 3> values;
  std::array<std::string, 3> scratch;
  bool nameBlank = false;

  void Decipher(const data::FieldView& name, const data::FieldView& partNo,
                const data::FieldView& group) {
    const std::array<std::string_view, 3> stored = {
        name.IsNull() ? std::string_view() : Trimmed(TextOf(name, scratch[0])),
        Trimmed(TextOf(partNo, scratch[1])), Trimmed(TextOf(group, scratch[2]))};
    nameBlank = stored[0].empty();
    cipher::DecryptFields(stored, values);
  }
};

// The cells of a vehicle part's row: the description deciphered, with the
// side in front of it ("L/H FRONT GUARD") unless the part has no side
// ("O"). The cells are views of `clear`, `costs` and the part's values, or
// of the texts kept here, valid until the next row.
class VehiclePartCells {
public:
  std::span<const std::string_view> Of(std::span<const data::FieldView> part,
                                       text::NumberTexts& costs) {
    auto field = [&part](VehicleField i) -> const data::FieldView& { return part[i]; };
    clear_.Decipher(field(kPartName), field(kPartNo), field(kGroup));
    cells_[cat::kItemNo] = TextOf(field(kItemNo), item_);
    const data::FieldView& side = field(kSide);
    std::string_view shownSide;
    bool sided = false; // a blank side is shown too: "/H BONNET HINGE"
    cells_[cat::kSide] = {};
    if (!side.IsNull()) {
      cells_[cat::kSide] = TextOf(side, side_);
      shownSide = Trimmed(cells_[cat::kSide]);
      sided = !(shownSide.size() == 1 && (shownSide[0] == 'O' || shownSide[0] == 'o'));
    }
    // A part without a name is described by its script.
    const std::string_view name =
        clear_.nameBlank ? Trimmed(TextOf(field(kScript), script_)) : clear_.values[0];
    if (!sided) {
      cells_[cat::kDescription] = name;
    } else {
      description_.assign(shownSide);
      description_ += "/H ";
      description_ += name;
      cells_[cat::kDescription] = description_;
    }
    cells_[cat::kQty] = TextOf(field(kQty), qty_);
    const data::FieldView& unitcost = field(kUnitcost);
    cells_[cat::kUnitPrice] = costs(unitcost.IsNull() ? 0 : unitcost.ToDouble());
    cells_[cat::kPartNo] = clear_.values[1];
    cells_[cat::kGroup] = clear_.values[2];
    return cells_;
  }

private:
  PartClearTexts clear_;
  std::array<std::string_view, cat::kGroup + 1> cells_;
  std::string item_, side_, script_, qty_, description_;
};

// The available parts of the last session on this thread that read them
// whole.
editor::KeptList& Kept() {
  thread_local editor::KeptList kept;
  return kept;
}

} // namespace

void frmParts::LoadAvailableParts() {
  mAvailableKey.clear();
  std::string key;
  try {
    key = editor::KeptListKey(data::Catalogue()->ContentStamp(),
                              {msMake, msCatNo, msBodyID, std::to_string(cipher::FieldKeyStamp())});
  } catch (const Error&) {
    // Read as it is; the reading reports what is wrong.
  }
  {
    editor::RedrawSuspended suspended(FGParts);
    if (Kept().PutInto(FGParts, key)) {
      editor::FitScrollBarRoom(FGParts, cat::kDescription, editor::RowsChange::Filled);
      mAvailableKey = std::move(key);
      return;
    }
  }
  const bool whole = LoadVehicleParts(msMake, msCatNo, msBodyID);
  LoadGeneralParts();
  if (whole) mAvailableKey = std::move(key);
}

void frmParts::ForgetAvailableParts() { Kept().Forget(); }

void frmParts::KeepAvailableParts() { Kept().Keep(FGParts, mAvailableKey); }

bool frmParts::LoadVehicleParts(const std::string& make, const std::string& catNo,
                                const std::string& body) {
  editor::RedrawSuspended suspended(FGParts);
  try {
    auto catalogue = data::Catalogue();
    int16_t state = 0;
    {
      // No record set is no state: the parts sold in every state.
      data::RecordsetPtr info = catalogue->OpenRecordset("select * from cinfo", 0, 0);
      if (data::IsReadable(info)) {
        state = info->Collect("State").ToInt16();
        info->Close();
      }
    }
    // The parts are read one at a time straight into the grid: a catalogue
    // of a hundred thousand parts is never held twice.
    text::NumberTexts costs(text::kHours);
    VehiclePartCells cells;
    catalogue->ForEachVehiclePartView(make, catNo, body, state,
                                      [&](std::span<const data::FieldView> part) {
                                        FGParts.AddItemCells(cells.Of(part, costs));
                                        return true;
                                      });
  } catch (const Error& e) {
    // The rows added so far stay. A catalogue without the table the parts
    // query reads has no vehicle parts: nothing to say.
    if (e.Number() != err::kNoSuchTable) {
      forms::MsgBox(std::to_string(e.Number()) + ": " + e.Description(), forms::msgbox::kCritical);
      return false;
    }
  }
  return true;
}

void frmParts::LoadGeneralParts() {
  editor::RedrawSuspended suspended(FGParts);
  data::RecordsetPtr rs =
      data::Catalogue()->OpenRecordset("SELECT * FROM ITEM_2 WHERE CATEGORY = 'PRT'", 0, 0);
  // No record set, or a closed one, is no general parts.
  for (; data::IsReadable(rs) && !rs->Eof(); rs->MoveNext()) {
    std::string row = rs->Collect("ItemNo").ToText();
    row += '\t';
    row += text::Trim(rs->Collect("Script").ToText());
    row += '\t';
    row += rs->Collect("SIDE").ToText();
    row += "\t1\t";
    row += text::FormatNumber(0, text::kHours);
    row += "\t\t";
    row += rs->Collect("Group").ToText();
    FGParts.AddItem(row);
  }
  if (data::IsReadable(rs)) rs->Close();
  rs.reset();
  // The blank row the layout left goes; an empty catalogue keeps it, so the
  // grid always has a row under its header.
  if (FGParts.Rows() > 2) FGParts.RemoveItem(1);
  FGParts.FitRowRoom();
  editor::FitScrollBarRoom(FGParts, cat::kDescription, editor::RowsChange::Filled);
}

int frmParts::FindInSelection(const grid::FlexGrid& source) const {
  const int sr = source.Row();
  const std::string_view item = source.TextView(sr, cat::kItemNo);
  const std::string_view desc = source.TextView(sr, cat::kDescription);
  const std::string_view side = source.TextView(sr, cat::kSide);
  const grid::FlexGrid& g = FGSelectedParts;
  for (int r = 1; r < g.Rows(); ++r) {
    if (g.TextView(r, sel::kItemNo) == item && g.TextView(r, sel::kSide) == side &&
        text::EqualsNoCase(g.TextView(r, sel::kDescription), desc))
      return r;
  }
  return 0;
}

void frmParts::AddPartFrom(forms::FlexGrid& source) {
  if (meMode != eEdit || source.Row() < 1) return;
  grid::FlexGrid& g = FGSelectedParts;
  const int sr = source.Row();
  auto S = [&](int c) { return source.TextMatrix(sr, c); };

  // A part known only by its side gets its description typed in; any other
  // part its unit price.
  const std::string desc = S(cat::kDescription);
  const std::string trimmed = text::Trim(desc);
  const bool described = !desc.empty() && trimmed != "L/H" && trimmed != "R/H";
  const int target = described ? sel::kUnitPrice : sel::kDescription;

  int partRow = FindInSelection(source); // a part is never added twice
  if (!partRow) {
    const double unitPrice = text::ParseNumber(S(cat::kUnitPrice)).value_or(0);
    const std::array<std::string, 9> cells{
        S(cat::kItemNo),
        S(cat::kDescription),
        S(cat::kSide),
        std::string(), // a new part
        S(cat::kQty),
        S(cat::kUnitPrice),
        text::FormatNumber(unitPrice * (1 + mdNewMarkup / 100), text::kPrice),
        S(cat::kPartNo),
        std::string(kUnticked)};
    // The blank starting row of an empty selection takes the part. Only a
    // wholly blank row: a part typed by hand without an item number stays.
    const bool blankStart = g.Rows() == 2 &&
                            text::TrimmedView(g.TextMatrix(1, sel::kItemNo)).empty() &&
                            text::TrimmedView(g.TextMatrix(1, sel::kDescription)).empty() &&
                            g.TextMatrix(1, sel::kItemId).empty();
    int newRow = 1;
    if (blankStart) {
      for (size_t c = 0; c < cells.size(); ++c)
        g.TextMatrix(1, static_cast<int>(c), cells[c]);
      g.TextMatrix(1, sel::kRev, "");
    } else {
      std::string row;
      for (size_t c = 0; c < cells.size(); ++c) {
        if (c) row += '\t';
        row += cells[c];
      }
      g.AddItem(row);
      newRow = g.Rows() - 1;
      // The tenth part brings the scroll bar: room for it.
      editor::FitScrollBarRoom(g, sel::kDescription, editor::RowsChange::Added);
    }
    g.CellFontNameAt(newRow, sel::kReport, kFlagFont);
    g.CellFontSizeAt(newRow, sel::kReport, kFlagFontSize);
    partRow = newRow;
  }
  // One move, so no cell of the part is left before it was entered.
  g.SetCurrentCell(partRow, target);
  OpenCellEditor(true);
}

void frmParts::ClearSearchResults() {
  fgSearch.Visible(false);
  fgSearch.AddItem("", 1);
  fgSearch.Rows(2); // the earlier results go at once
  LayoutSearchGrid();
}

bool frmParts::ShowSearchResults(const std::string& caption) {
  if (fgSearch.Rows() <= 2) {
    // The list shows the available parts again, and its caption says so.
    BrowseAvailableParts();
    forms::MsgBox("No part record found", forms::msgbox::kCritical, "Part search");
    return false;
  }
  fgSearch.RemoveItem(1);
  editor::FitScrollBarRoom(fgSearch, cat::kDescription, editor::RowsChange::Filled);
  fgSearch.ZOrder(0);
  fgSearch.Visible(true);
  Label1.Caption(caption);
  cmdSearch(1).Enabled(true);
  return true;
}

void frmParts::SearchParts() {
  const std::string wanted = text::Trim(txtSearch.Text());
  if (wanted.empty()) return;
  ClearSearchResults();
  {
    editor::RedrawSuspended suspended(fgSearch);
    const grid::FlexGrid& parts = FGParts;
    // Each part's cells up to its part number, then its row in the
    // available parts.
    fgSearch.AddItemsFrom(parts, mSearch.Rows(parts, text::UCase(wanted)), cat::kPartNo + 1);
  }
  ShowSearchResults("Parts Search Result");
}

void frmParts::SearchByDiagramGroup() {
  // The estimator picks a panel on the vehicle diagram; every available
  // part whose group is that panel's group, as a whole text in any case,
  // is listed as the text search lists its results.
  const bool hasDiagram = data::Catalogue()->HasVehicleDiagram(text::Trim(msMake));
  diagram::frmButterfly& picker = diagram::ButterflyForm();
  picker.ShowForm(hasDiagram);
  if (!picker.mbSearchGroup) return; // cancelled or closed: nothing changes
  const std::string group = text::UCase(picker.msSearchStr);

  // The list is the group's, not what the search box held: the box is
  // emptied (a group without parts shows the available parts again).
  txtSearch.Text("");
  ClearSearchResults();
  {
    editor::RedrawSuspended suspended(fgSearch);
    const grid::FlexGrid& parts = FGParts;
    std::string row;
    for (int r = 1; r < parts.Rows(); ++r) {
      if (text::UCase(parts.TextView(r, cat::kGroup)) != group) continue;
      row.clear();
      for (int c = cat::kItemNo; c <= cat::kGroup; ++c) {
        if (c) row += '\t';
        row += parts.TextView(r, c);
      }
      fgSearch.AddItem(row);
    }
  }
  ShowSearchResults("Parts of the group " + group);
}

void frmParts::FGParts_DblClick() { AddPartFrom(FGParts); }

void frmParts::fgSearch_DblClick() { AddPartFrom(fgSearch); }

void frmParts::CatalogueGrid_KeyDown(forms::FlexGrid& source, int& keyCode, int shift) {
  namespace keys = forms::keys;
  if ((keyCode != keys::kEnter && keyCode != keys::kInsert) || shift != 0) return;
  keyCode = 0;
  AddPartFrom(source);
}

void frmParts::txtSearch_KeyPress(int& keyAscii) {
  if (keyAscii == forms::keys::kEnter) SearchParts();
}

void frmParts::txtSearch_GotFocus() {
  txtSearch.BackColor(grid::kYellow);
  txtSearch.SelStart(0);
  txtSearch.SelLength(txtSearch.Length());
}

void frmParts::txtSearch_LostFocus() { txtSearch.BackColor(grid::kCyan); }

void frmParts::BrowseAvailableParts() {
  fgSearch.Visible(false);
  Label1.Caption("Available Parts");
  cmdSearch(1).Enabled(false);
}

} // namespace belvane::parts
