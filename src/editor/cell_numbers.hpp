#pragma once
// The one rule for every number cell of both editors (hours, rates,
// quantities, unit prices and prices with markup): a cell's text is kept
// only when it reads as a number under the estimator's locale, lies within
// the range of a real crash repair and, once shown in the cell's format,
// is exactly what the quote stores. Anything else is refused with a
// message that names the line and the column and says what is allowed.

#include <optional>
#include <string>
#include <string_view>

namespace belvane::editor {

struct NumberRule {
  const char* noun;       // what the column holds: "a number of hours"
  double least;           // the smallest value kept
  double most;            // the largest value kept
  std::string_view shown; // the cell's number format; empty: whole numbers as typed
};

// Hours of one operation: a negative figure is a deduction.
inline constexpr NumberRule kHoursRule{"a number of hours", -9999.99, 9999.99, "###,##0.00"};
// An hourly rate.
inline constexpr NumberRule kRateRule{"an hourly rate", 0, 9999.99, "###,##0.00"};
// A quantity of parts: a whole number.
inline constexpr NumberRule kQuantityRule{"a quantity", 0, 9999, {}};
// A unit price before markup.
inline constexpr NumberRule kUnitPriceRule{"a price", 0, 999999.99, "###,##0.00"};
// A unit price with markup, kept to three decimals.
inline constexpr NumberRule kMarkupPriceRule{"a price", 0, 9999999.999, "###,##0.000"};

// The number a non-empty cell text stands for under the rule, as the cell
// will show it (rounded to the cell's decimals); nothing when the rule
// refuses it.
std::optional<double> CellNumber(std::string_view text, const NumberRule& rule);

// The same reading without the range: the number a cell shows, typed or
// loaded. The range is for what the estimator types; a stored value outside
// it (a credit part, a large quantity) is kept as it stands while it is not
// changed.
std::optional<double> ShownCellNumber(std::string_view text, const NumberRule& rule);

// Whether two numbers show alike in the rule's format: a cell that still
// shows its stored value.
bool ShowsAlike(double a, double b, const NumberRule& rule);

// A key that may go into a number cell under the rule, in both editors: a
// digit, the decimal sign and the group separator of the estimator's locale
// (not for whole numbers), the minus sign where the rule takes negative
// numbers, and the blank.
bool IsNumberKey(int keyAscii, const NumberRule& rule);

// What the rule allows, in the estimator's words: "from 0 to 9,999".
std::string AllowedRange(const NumberRule& rule);

// The message for a refused cell: the line, the column, the text typed (cut
// short when long) and what is allowed.
std::string NumberRefusal(std::string_view line, std::string_view column, std::string_view typed,
                          const NumberRule& rule);

} // namespace belvane::editor
