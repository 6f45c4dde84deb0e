/*
 * Turns the record set's current quote item record into a labour or part charge, counting each
 * figure as the editor's cell shows it, and formats summed QuoteTotals as the editors' strip
 * texts. Both record functions return nothing for records an editor hides and for categories they
 * do not handle. A caller moves through the records, adds each charge to a QuoteTotals, then
 * formats it.
 */
#include "editor/quote_totals.hpp"

#include "editor/cell_numbers.hpp"
#include "editor/quote_items.hpp"
#include "text/number.hpp"

namespace belvane::editor {

namespace {

// A stored figure as its editor's cell shows it and its strip counts it:
// hours, rates and costs to two decimals, prices to three, a quantity only
// as a whole number (a stored 1.5 shows as typed and counts nothing).
double AsShown(const data::Value& v, const NumberRule& rule) {
  if (v.IsNull()) return 0;
  // Formatting with the rule's shown pattern and reading the text back rounds the stored figure as
  // the cell does; text ShownCellNumber cannot read counts 0.
  const std::string shown =
      rule.shown.empty() ? v.ToText() : text::FormatNumber(v.ToDouble(), rule.shown);
  return ShownCellNumber(shown, rule).value_or(0);
}

// Only a report_on of exactly 1 marks a line report-only; Null or any other value charges it.
bool ReportOnly(data::Recordset& items) {
  const data::Value& report = items.Collect("report_on");
  return !report.IsNull() && report.ToDouble() == 1;
}

// Money amounts use the same format as hours.
std::string Money(double v) { return text::FormatNumber(v, text::kHours); }

} // namespace

void QuoteTotals::Add(const LabourCharge& line) {
  // Report-only hours never reach hours or amounts, so Hours(), Amount() and Total() leave them
  // out.
  if (line.reportOnly) {
    reportOnlyHours += line.hours;
    return;
  }
  hours[line.operation] += line.hours;
  amounts[line.operation] += line.Amount();
}

void QuoteTotals::Add(const PartCharge& part) {
  cost += part.Cost();
  sell += part.Sell();
}

std::optional<LabourCharge> LabourChargeOfRecord(data::Recordset& items, const QuoteRates& rates) {
  if (!IsShownItem(items)) return std::nullopt;
  const std::string category = items.Collect("Category").ToText();
  LabourCharge line;
  if (category == "R&R") {
    line.operation = kRemoveReplace;
    line.hours = AsShown(items.Collect("rrhour"), kHoursRule);
    const data::Value& own = items.Collect("rr_rate2");
    // A Null own rate falls back to the quote's R&R rate; a stored 0 is kept and charges nothing.
    line.rate = own.IsNull() ? rates.rr : AsShown(own, kRateRule);
  } else if (category == "RA") {
    line.operation = kRepair;
    line.hours = AsShown(items.Collect("rahour"), kHoursRule);
    line.rate = rates.ra;
  } else if (category == "PAINT") {
    line.operation = kPaint;
    line.hours = AsShown(items.Collect("pthour"), kHoursRule);
    line.rate = rates.pt;
  } else {
    // Any other category, such as PRT, is no labour charge.
    return std::nullopt;
  }
  line.reportOnly = ReportOnly(items);
  return line;
}

std::optional<PartCharge> PartChargeOfRecord(data::Recordset& items, const Markups& today) {
  if (!IsShownItem(items) || items.Collect("Category").ToText() != "PRT") return std::nullopt;
  PartCharge part;
  part.qty = AsShown(items.Collect("qty"), kQuantityRule);
  const data::Value& cost = items.Collect("unitcost");
  part.unitCost = AsShown(cost, kUnitPriceRule);
  // A part that costs nothing is priced at nothing, whatever price it
  // stores, as the parts editor shows it.
  const data::Value& price = items.Collect("rrhour");
  // A zero cost wins over any stored price; with both cost and price Null, the last branch prices
  // it at 0.
  if (!cost.IsNull() && cost.ToDouble() == 0) {
    part.price = 0;
  } else if (price.IsNull() && !cost.IsNull()) {
    // Cost 100 with markup 25 gives 125 before rounding; an unknown markup type counts as 0, so
    // the price is the cost.
    const double markup = MarkupOfType(items.Collect("mark").ToText(), today).value_or(0);
    part.price = AsShown(data::Value(cost.ToDouble() * (1 + markup / 100)), kMarkupPriceRule);
  } else {
    part.price = AsShown(price, kMarkupPriceRule);
  }
  part.reportOnly = ReportOnly(items);
  return part;
}

std::string LabourTotalsText(const QuoteTotals& t) {
  std::string line;
  // Indices follow the Operation values, so each name lines up with its hours and amount.
  for (size_t i = 0; i < kOperationNames.size(); ++i)
    line += std::string(kOperationNames[i]) + " " + Money(t.hours[i]) + " h  " +
            Money(t.amounts[i]) + "    ";
  if (t.reportOnlyHours != 0) line += "Report only " + Money(t.reportOnlyHours) + " h    ";
  return line + "Labour " + Money(t.Hours()) + " h  " + Money(t.Amount());
}

std::string PartsTotalsText(const QuoteTotals& t) {
  return "Parts at cost " + Money(t.cost) + "    With markup " + Money(t.sell) + "    Margin " +
         Money(t.Margin());
}

} // namespace belvane::editor
