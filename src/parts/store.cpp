// frmParts: the selected grid and the quote item record set. A grid row is
// one part, one record of category "PRT", whose ITEMID the row keeps in its
// last column. Loading reprices the parts whose stored price was made with
// the markup in force before; writing back is checked whole before any
// record changes.

#include "editor/cell_numbers.hpp"
#include "editor/grid_layout.hpp"
#include "editor/modal_session.hpp"
#include "editor/part_markups.hpp"
#include "editor/quote_items.hpp"
#include "parts/frm_parts.hpp"
#include "text/error.hpp"
#include "text/number.hpp"
#include "text/strings.hpp"

#include <string>
#include <vector>

namespace belvane::parts {

namespace {

using data::Value;
using editor::MarkupOfType;
using editor::Markups;

constexpr const char* kLineNoun = "Part";

// A number cell as written: the number it shows, or 0 when it is empty. A
// text that is no number is refused, naming the part and the column; the
// range is checked with the stored record in hand. The number is read here
// once and travels in the plan.
void AddNumberCell(editor::WritePlan& plan, const char* field, const grid::FlexGrid& g, int row,
                   int column, const editor::NumberRule& rule) {
  const std::string_view cellText = g.TextView(row, column);
  if (text::TrimmedView(cellText).empty()) {
    plan.Add(field, int16_t{0}, column);
    return;
  }
  const std::optional<double> number = editor::ShownCellNumber(cellText, rule);
  if (!number)
    throw Error(err::kTypeMismatch,
                editor::NumberRefusal(editor::DescribeLine(g, row, kLineNoun),
                                      frmParts::ColumnTitle(column), cellText, rule) +
                    " Nothing was saved.",
                "frmParts.WriteSelectedParts");
  plan.Add(field, *number, column, rule);
}

// Builds what the writer will do for every row, in the writer's order.
editor::WritePlan PlanWrites(const grid::FlexGrid& g, const std::string& qtnNo,
                             const std::string& subQuoteNo) {
  namespace sel = col::sel;
  editor::WritePlan plan;
  // What every part record gets from the session.
  plan.common = {{"DELITEM", Value(false), -1},
                 {"qtnno", Value(qtnNo), -1},
                 {"subquote", Value(subQuoteNo), -1},
                 {"Category", Value("PRT"), -1},
                 {"tag", Value("1"), -1}};
  for (int r = 1; r < g.Rows(); ++r) {
    auto cell = [&](int c) { return g.TextView(r, c); };
    const std::string_view id = cell(sel::kItemId);
    const std::string_view description = cell(sel::kDescription);
    if (text::TrimmedView(description).empty()) {
      // A row without a description is no part: its stored record goes.
      if (!id.empty()) plan.Delete(r, id, sel::kItemId, "part");
      continue;
    }
    plan.Write(r, id, sel::kItemId, "part");
    plan.Add("itemno", Value(cell(sel::kItemNo)), sel::kItemNo);
    plan.Add("script", Value(description), sel::kDescription);
    plan.Add("side", Value(cell(sel::kSide)), sel::kSide);
    plan.Add("mark", Value(cell(sel::kType)), sel::kType);
    AddNumberCell(plan, "qty", g, r, sel::kQty, editor::kQuantityRule);
    AddNumberCell(plan, "unitcost", g, r, sel::kUnitPrice, editor::kUnitPriceRule);
    AddNumberCell(plan, "rrhour", g, r, sel::kMarkup, editor::kMarkupPriceRule);
    plan.Add("partno", Value(text::TrimmedView(cell(sel::kPartNo))), sel::kPartNo);
    const std::string_view report = cell(sel::kReport);
    if (report == kTicked)
      plan.Add("report_on", int16_t{1}, sel::kReport);
    else if (report == kUnticked)
      plan.Add("report_on", int16_t{0}, sel::kReport);
    const std::string_view rev = cell(sel::kRev);
    plan.Add("Rev", rev.empty() ? Value() : Value(rev), sel::kRev);
  }
  return plan;
}

// A stored price's markup percentage, rounded to two decimals as its text
// "###0.00" reads back.
double StoredMarkup(double unitcost, double price) {
  const double m = (price - unitcost) / unitcost * 100;
  return text::ParseNumber(text::FormatNumber(m, text::kPlain)).value_or(m);
}

} // namespace

std::string frmParts::DescribeLine(int row) const {
  return editor::DescribeLine(FGSelectedParts, row, kLineNoun);
}

PartsTotals frmParts::Totals() const {
  PartsTotals totals;
  const grid::FlexGrid& g = FGSelectedParts;
  for (int r = 1; r < g.Rows(); ++r) {
    if (text::TrimmedView(g.TextView(r, col::sel::kDescription)).empty()) continue;
    // Only what the quote can keep is counted (a stored figure beyond what
    // can be typed too): a refused value counts nothing.
    const std::string_view id = g.TextView(r, col::sel::kItemId);
    auto number = [&](int c, const editor::NumberRule& rule, const char* field) {
      return editor::KeptCellNumber(g.TextView(r, c), rule, mrsParts.get(), id, field).value_or(0);
    };
    editor::PartCharge part;
    part.qty = number(col::sel::kQty, editor::kQuantityRule, "qty");
    part.unitCost = number(col::sel::kUnitPrice, editor::kUnitPriceRule, "unitcost");
    part.price = number(col::sel::kMarkup, editor::kMarkupPriceRule, "rrhour");
    part.reportOnly = g.TextView(r, col::sel::kReport) == kTicked;
    totals.Add(part);
  }
  return totals;
}

std::string frmParts::RunningTotals() const {
  if (!Loaded()) return {};
  std::string line = editor::PartsTotalsText(Totals());
  if (mvRepriced.empty()) return line;
  // What the opening repriced, so no figure changes unseen, on a line of its
  // own: the first three parts by item number, then how many more.
  line += "\nRepriced with today's markups: ";
  for (size_t i = 0; i < mvRepriced.size() && i < 3; ++i) {
    const editor::PartRepricing& p = mvRepriced[i];
    line +=
        (i ? "; " : "") + (p.itemNo.empty() ? p.line : p.itemNo) + " " + p.from + " \u2192 " + p.to;
  }
  if (mvRepriced.size() > 3) line += " and " + std::to_string(mvRepriced.size() - 3) + " more";
  return line;
}

void frmParts::SaveChanges() {
  if (meMode != eEdit) return;
  WriteSelectedParts();
  // A save during the session: what it wrote is what the next save and the
  // close box go by.
  editor::FollowWriteBack(FGSelectedParts, {col::sel::kItemId}, *mrsParts, mrsDeletedItems.get(),
                          mHistory);
  editor::GridRowTexts(FGSelectedParts, mvLoadedParts);
}

void frmParts::UpdateChanges() {
  if (meMode != eEdit) return;
  FGSelectedParts.Clear();
  for (int r = FGSelectedParts.Rows() - 1; r >= 2; --r)
    FGSelectedParts.RemoveItem(r);
  LayoutSelectedGrid();
  LoadSelectedParts();
}

void frmParts::LoadSelectedParts() {
  namespace sel = col::sel;
  data::Recordset& rs = *mrsParts;
  grid::FlexGrid& g = FGSelectedParts;
  mvRepriced.clear();
  // The markup pair of the previous record stands for a type letter that
  // names no markup.
  double oldRate = 0, newRate = 0;
  const Markups before{mdOldNewMarkup, mdOldUsedMarkup, mdOldRecoreMarkup, mdOldAfterMarketMarkup};
  const Markups now{mdNewMarkup, mdUsedMarkup, mdRecoreMarkup, mdAfterMarketMarkup};
  {
    editor::RedrawSuspended suspended(g);
    // From the record set's current record on: the host positions it.
    for (; !rs.Eof(); rs.MoveNext()) {
      if (!editor::IsShownItem(rs)) continue;
      const Value& mark = rs.Collect("MARK");
      const std::string type = mark.ToText();
      if (const auto old = MarkupOfType(type, before)) {
        oldRate = *old;
        newRate = *MarkupOfType(type, now);
      }

      const Value& unitcost = rs.Collect("unitcost");
      const Value& rrhour = rs.Collect("rrhour");
      std::string price;
      if (!unitcost.IsNull() && unitcost.ToDouble() == 0) {
        price = text::FormatNumber(0, text::kPrice);
      } else if (unitcost.IsNull() && !rrhour.IsNull()) {
        // A stored price without its cost: the price stays as stored.
        price = text::FormatNumber(rrhour.ToDouble(), text::kPrice);
      } else if (unitcost.IsNull() || rrhour.IsNull()) {
        // No stored price to go by: the price the part's type gives now.
        const double cost = unitcost.IsNull() ? 0 : unitcost.ToDouble();
        price = text::FormatNumber(cost * (1 + MarkupOf(type) / 100), text::kPrice);
      } else {
        const double cost = unitcost.ToDouble();
        const double stored = rrhour.ToDouble();
        price = text::FormatNumber(stored, text::kPrice);
        // A price made with the old default markup takes the new one, told
        // in the strip. Only to edit: view mode shows the quote as stored,
        // as the host and the printed quote do.
        if (meMode == eEdit && StoredMarkup(cost, stored) == oldRate) {
          const std::string repriced = text::FormatNumber(cost * (1 + newRate / 100), text::kPrice);
          if (repriced != price) {
            const std::string itemNo = rs.Collect("ItemNo").ToText();
            const std::string script = text::Trim(rs.Collect("Script").ToText());
            mvRepriced.push_back({rs.Collect("ITEMID").ToText(), itemNo,
                                  (itemNo.empty() ? std::string("(no item number)") : itemNo) +
                                      (script.empty() ? std::string() : " \"" + script + "\""),
                                  price, repriced});
          }
          price = repriced;
        }
      }

      const Value& report = rs.Collect("report_on");
      const bool ticked = !report.IsNull() && report.ToDouble() == 1;
      std::string row = rs.Collect("ItemNo").ToText();
      for (const std::string& cell :
           {rs.Collect("Script").ToText(), rs.Collect("SIDE").ToText(), mark.ToText(),
            rs.Collect("QTY").ToText(),
            unitcost.IsNull() ? std::string()
                              : text::FormatNumber(unitcost.ToDouble(), text::kHours),
            price, text::Trim(rs.Collect("partno").ToText()),
            std::string(ticked ? kTicked : kUnticked), rs.Collect("rev").ToText(),
            rs.Collect("ITEMID").ToText()}) {
        row += '\t';
        row += cell;
      }
      g.AddItem(row);
      const int last = g.Rows() - 1;
      g.CellFontNameAt(last, sel::kReport, kFlagFont);
      g.CellFontSizeAt(last, sel::kReport, kFlagFontSize);
    }

    if (g.Rows() >= 3) g.RemoveItem(1);
    editor::FitScrollBarRoom(g, sel::kDescription, editor::RowsChange::Filled);
  }
  g.SetCurrentCell(1, sel::kItemNo);
}

void frmParts::WriteSelectedParts() {
  // All or nothing: a row that cannot be written stops the writer before the
  // record set has changed at all.
  editor::WriteBack(
      *mrsParts, PlanWrites(FGSelectedParts, msQtnNo, msSubQuoteNo), mrsDeletedItems.get(),
      {&FGSelectedParts, kLineNoun, ColumnTitle, {}, "frmParts.WriteSelectedParts"}, &mvAppended);
}

} // namespace belvane::parts
