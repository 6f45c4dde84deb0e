#pragma once
// Number texts that programs write and read: database values, SQL and
// criteria texts, files, command-line output. Always "." for the decimal
// point and no grouping, whatever the user's locale; the estimator's own
// numbers are number.hpp's.

#include <optional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)

namespace belvane::text {

// The number the whole text holds: an optional sign, digits with at most
// one ".", an optional exponent ("2.75", "-1e-07", "+5", ".5"), or "inf",
// "infinity" and "nan" in any case. Nothing for any other text, blanks
// included. A number beyond a double's range reads as an infinity, one too
// small for it as zero.
std::optional<double> ParseCNumber(std::string_view text);

// The shortest text that reads back as exactly `value` ("2.75", "1e+20").
std::string CNumberText(double value);

} // namespace belvane::text

#pragma GCC visibility pop
