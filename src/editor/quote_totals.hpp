#pragma once
// The totals of a quote, worked out in one place for every window that shows
// them (the editors' totals strips, the host's quote window and its printed
// quote): labour hours and amounts per operation, the parts at cost and with
// markup, their margin and the quote's total.
//
// A report-only line is listed on the quote but not charged: its hours count
// neither in the operation's hours nor in its amount; they are kept apart as
// the report-only hours. A blended paint line is charged as any paint line.

#include "data/recordset.hpp"
#include "editor/part_markups.hpp"
#include "text/programs_api.hpp"

#include <array>
#include <optional>
#include <string>

namespace belvane::editor {

// The three labour operations, in the order the quote shows them.
enum Operation { kRemoveReplace = 0, kRepair = 1, kPaint = 2 };
inline constexpr std::array<const char*, 3> kOperationNames{"R&R", "Repair", "Paint"};

// One operation of a labour line: its hours at its hourly rate.
struct LabourCharge {
  Operation operation = kRemoveReplace;
  double hours = 0;
  double rate = 0;
  bool reportOnly = false;
  double Amount() const { return reportOnly ? 0 : hours * rate; }
};

// One part: the quantity at the unit cost and at the unit price with markup.
struct PartCharge {
  double qty = 0;
  double unitCost = 0;
  double price = 0;
  bool reportOnly = false;
  double Cost() const { return reportOnly ? 0 : qty * unitCost; }
  double Sell() const { return reportOnly ? 0 : qty * price; }
};

struct BELVANE_PROGRAMS QuoteTotals {
  std::array<double, 3> hours{};   // charged hours per operation
  std::array<double, 3> amounts{}; // per operation
  double reportOnlyHours = 0;      // listed, not charged
  double cost = 0;                 // parts at cost
  double sell = 0;                 // parts with markup

  void Add(const LabourCharge& line);
  void Add(const PartCharge& part);
  double Hours() const { return hours[0] + hours[1] + hours[2]; }
  double Amount() const { return amounts[0] + amounts[1] + amounts[2]; }
  double Margin() const { return sell - cost; }
  double Total() const { return Amount() + sell; }
};

// The quote's hourly rates, which a labour record without its own R&R rate
// is charged at (repair and paint are always at the quote's rate).
struct QuoteRates {
  double rr = 0;
  double ra = 0;
  double pt = 0;
};

// The charge of the record set's current record when it is a labour record
// an editor shows (R&R, RA or PAINT; not deleted, not a hidden deduction).
// Each figure counts as the editor's cell shows it (hours and a line's own
// rate to two decimals), so what is worked out from the records is what the
// strips show for the same quote.
BELVANE_PROGRAMS std::optional<LabourCharge> LabourChargeOfRecord(data::Recordset& items,
                                                                  const QuoteRates& rates);
// Likewise for a part ("PRT"): its quantity as a whole number, its unit cost
// to two decimals, its price with markup to three (nothing for a part that
// costs nothing). A part with a cost and no stored price is priced as the
// parts editor shows it: at the cost with today's markup of its type.
BELVANE_PROGRAMS std::optional<PartCharge> PartChargeOfRecord(data::Recordset& items,
                                                              const Markups& today);

// The labour editor's strip: "R&R 4.50 h  292.50    Repair …    Labour 7.50 h
// 412.50", with the report-only hours when there are any.
BELVANE_PROGRAMS std::string LabourTotalsText(const QuoteTotals& totals);
// The parts editor's strip: "Parts at cost …    With markup …    Margin …".
BELVANE_PROGRAMS std::string PartsTotalsText(const QuoteTotals& totals);

} // namespace belvane::editor
