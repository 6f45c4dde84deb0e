#include "text/c_number.hpp"

#include <charconv>
#include <limits>

namespace belvane::text {

namespace {

// Whether a number text out of a double's range is too large (rather than
// too small): its first nonzero digit stands at or beyond the units once
// the exponent has moved the point.
bool TooLarge(std::string_view digits) {
  long place = 0; // the power of ten of the first nonzero digit, plus one
  bool nonzero = false, point = false;
  size_t i = 0;
  for (; i < digits.size() && digits[i] != 'e' && digits[i] != 'E'; ++i) {
    if (digits[i] == '.') {
      point = true;
      continue;
    }
    nonzero = nonzero || digits[i] != '0';
    if (!point && nonzero)
      ++place;
    else if (point && !nonzero)
      --place;
  }
  long exponent = 0;
  if (i < digits.size()) {
    std::string_view e = digits.substr(i + 1);
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    if (std::from_chars(e.data(), e.data() + e.size(), exponent).ec != std::errc())
      exponent = e.starts_with('-') ? -1'000'000 : 1'000'000;
  }
  return place + exponent > 0;
}

} // namespace

std::optional<double> ParseCNumber(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range)
    d = TooLarge(s) ? std::numeric_limits<double>::infinity() : 0.0;
  else if (ec != std::errc())
    return std::nullopt;
  return negative ? -d : d;
}

std::string CNumberText(double value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, end);
}

} // namespace belvane::text
