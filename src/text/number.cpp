#include "text/number.hpp"

#include "text/error.hpp"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace belvane::text {

namespace {

// Empty means the environment's locale. ScopedNumberLocale saves and restores it, so nested scopes
// unwind in reverse order.
thread_local std::optional<NumberLocale> tlsOverride;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct PatternInfo {
  int decimals = 0;
  int minIntegerDigits = 0;
  bool grouping = false;
};

// Only '0's are counted, so '#' adds nothing, a ',' after the point is ignored and other
// characters are skipped. "###,##0.00" gives 2 decimals, 1 minimum integer digit and grouping.
PatternInfo ReadPattern(std::string_view pattern) {
  PatternInfo info;
  bool afterPoint = false;
  for (char c : pattern) {
    if (c == '.') {
      afterPoint = true;
    } else if (c == ',' && !afterPoint) {
      info.grouping = true;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        if (c == '0') ++info.decimals;
      } else if (c == '0') {
        ++info.minIntegerDigits;
      }
    }
  }
  return info;
}

// The shortest decimal form of |value| as digits and the position of the
// decimal point within them (digits "2675", point 1 means 2.675).
struct Decimal {
  std::string digits;
  int point = 0;
};

// to_chars with no precision yields the shortest form that reads back exactly. 2.675 gives
// "2.675e+00", so digits "2675" and point 1. 0.05 gives "5e-02", so digits "5" and point -1.
Decimal ShortestDecimal(double magnitude) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  Decimal d;
  size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i) {
    if (IsDigit(s[i])) d.digits.push_back(s[i]);
  }
  // atoi accepts the exponent's sign and leading zeros, as in "+00" or "-02".
  int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  d.point = exponent + 1;
  return d;
}

} // namespace

NumberLocale EnvironmentNumberLocale() {
  NumberLocale result;
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return result;
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  const char* thousands = nl_langinfo_l(THOUSEP, loc);
  if (radix != nullptr && *radix != '\0') result.decimal = radix;
  if (thousands != nullptr && *thousands != '\0') result.group = thousands;
  // A parser could not tell equal separators apart. For example, a locale with radix "," and no
  // thousands separator would keep the default group ","; it becomes "." here.
  if (result.group == result.decimal) result.group = result.decimal == "," ? "." : ",";
  freelocale(loc);
  return result;
}

const NumberLocale& CurrentNumberLocale() {
  if (tlsOverride) return *tlsOverride;
  // The function-local static is initialised once, thread-safely, so later changes to the
  // environment are not seen.
  static const NumberLocale environment = EnvironmentNumberLocale();
  return environment;
}

ScopedNumberLocale::ScopedNumberLocale(NumberLocale locale) : previous_(tlsOverride) {
  tlsOverride = std::move(locale);
}

ScopedNumberLocale::~ScopedNumberLocale() { tlsOverride = previous_; }

const std::string& NumberTexts::operator()(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  auto [it, added] = made_.try_emplace(bits);
  if (added) it->second = FormatNumber(value, pattern_);
  return it->second;
}

std::string FormatNumber(double value, std::string_view pattern) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  const PatternInfo info = ReadPattern(pattern);
  const NumberLocale& loc = CurrentNumberLocale();

  Decimal d = ShortestDecimal(std::fabs(value));
  // Zero gets one integer digit so that padding and the zero check below see "0".
  if (value == 0) d = Decimal{"0", 1};

  // Make sure the digit string reaches the rounding position.
  if (d.point < 0) {
    // With 0.005, digits "5" and point -2 become "005" with point 0, so the rounding index below
    // is never negative.
    d.digits.insert(0, static_cast<size_t>(-d.point), '0');
    d.point = 0;
  }
  // For 2.675 with two decimals, keep is 1 + 2 = 3 and the dropped digit is '5', so "267" rounds
  // up to "268", giving "2.68".
  const int keep = d.point + info.decimals; // digits kept
  if (static_cast<int>(d.digits.size()) < keep)
    d.digits.append(static_cast<size_t>(keep) - d.digits.size(), '0');
  bool roundUp =
      static_cast<int>(d.digits.size()) > keep && d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  // The carry runs left over nines. For 9.995, "999" becomes "000", then '1' is prepended and
  // point becomes 2, giving "10.00".
  if (roundUp) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9')
      d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }

  std::string intPart = d.digits.substr(0, static_cast<size_t>(d.point));
  std::string fracPart = d.digits.substr(static_cast<size_t>(d.point));
  size_t firstNonZero = intPart.find_first_not_of('0');
  // Leading zeros go before padding, so 0.5 under "###0.00" becomes "" and then "0", giving
  // "0.50".
  intPart = firstNonZero == std::string::npos ? "" : intPart.substr(firstNonZero);
  if (static_cast<int>(intPart.size()) < info.minIntegerDigits)
    intPart.insert(0, static_cast<size_t>(info.minIntegerDigits) - intPart.size(), '0');

  // A negative value that rounds to zero, such as -0.001 at two decimals, shows no sign.
  bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                 fracPart.find_first_not_of('0') == std::string::npos;

  std::string out;
  if (value < 0 && !allZero) out.push_back('-');
  if (info.grouping) {
    for (size_t i = 0; i < intPart.size(); ++i) {
      // A separator goes before each digit whose remaining count is a multiple of three, so
      // "1234567" becomes "1,234,567".
      if (i > 0 && (intPart.size() - i) % 3 == 0) out += loc.group;
      out.push_back(intPart[i]);
    }
  } else {
    out += intPart;
  }
  if (info.decimals > 0) {
    out += loc.decimal;
    out += fracPart;
  }
  return out;
}

bool IsShownForm(std::string_view text, std::string_view pattern) {
  const PatternInfo info = ReadPattern(pattern);
  const NumberLocale& loc = CurrentNumberLocale();
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::string_view fraction;
  if (info.decimals > 0) {
    // The tail is the decimal separator plus exactly the pattern's count of decimals. More or
    // fewer decimals fail.
    const size_t tail = loc.decimal.size() + static_cast<size_t>(info.decimals);
    if (text.size() < tail || text.substr(text.size() - tail, loc.decimal.size()) != loc.decimal)
      return false;
    fraction = text.substr(text.size() - static_cast<size_t>(info.decimals));
    text.remove_suffix(tail);
  }
  // The integer part's digits, then the separators where FormatNumber puts
  // them (before each last three digits) when the pattern groups.
  const std::string_view group = loc.group;
  // Sixteen slots are enough, because any text with more than 15 digits is rejected further on.
  char digits[16];
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    if (info.grouping && !group.empty() && text.substr(i, group.size()) == group) {
      i += group.size();
      continue;
    }
    if (!IsDigit(text[i]) || count == sizeof digits) return false;
    digits[count++] = text[i++];
  }
  // The digits are replayed against the text with separators only where FormatNumber puts them. In
  // "12,34", the check before the second digit finds "2" where "," belongs and fails.
  if (info.grouping) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0 && (count - i) % 3 == 0) {
        if (text.substr(at, group.size()) != group) return false;
        at += group.size();
      }
      if (at >= text.size() || text[at++] != digits[i]) return false;
    }
    if (at != text.size()) return false;
  }
  const auto least = static_cast<size_t>(info.minIntegerDigits);
  // The integer digits must number at least the pattern's minimum, and may start with '0' only at
  // exactly that minimum. ".50" fails under a minimum of 1, and "01.50" fails too.
  if (count < least || (count > least && digits[0] == '0')) return false;
  if (count + fraction.size() > 15) return false;
  bool allZero = true;
  for (size_t i = 0; i < count; ++i)
    allZero = allZero && digits[i] == '0';
  for (const char c : fraction) {
    if (!IsDigit(c)) return false;
    allZero = allZero && c == '0';
  }
  // A '-' on an all-zero value is rejected, since FormatNumber never writes one.
  return !(negative && allZero) && (count > 0 || !fraction.empty());
}

std::string Format(std::string_view value, std::string_view pattern) {
  if (auto n = ParseNumber(value)) return FormatNumber(*n, pattern);
  return std::string(value);
}

std::optional<double> ParseNumber(std::string_view s) {
  const NumberLocale& loc = CurrentNumberLocale();
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  if (s.empty()) return std::nullopt;

  size_t i = 0;
  const bool negative = s[i] == '-';
  // The sign is read before it is skipped, so "+" leaves negative false.
  if (s[i] == '+' || s[i] == '-') ++i;
  const size_t start = i;
  // The digits as a whole number while they fit (see below), and how many
  // come after the point.
  uint64_t whole = 0;
  int digits = 0, decimals = 0;
  // Digits past the fifteenth are still counted but not added, so the count sends the text to the
  // full conversion.
  auto take = [&](char c) {
    if (++digits <= 15) whole = whole * 10 + static_cast<uint64_t>(c - '0');
  };
  bool lastWasDigit = false;
  // Integer part with group separators between digits.
  while (i < s.size()) {
    if (IsDigit(s[i])) {
      take(s[i]);
      lastWasDigit = true;
      ++i;
    } else if (!loc.group.empty() && lastWasDigit && s.substr(i).starts_with(loc.group)) {
      // A separator stands at a group boundary: three digits follow it, and
      // no fourth. "1,5" is not fifteen, nor "1.25" under a decimal comma
      // one hundred and twenty-five.
      const size_t group = i + loc.group.size();
      // In "1,5" the group would start at index 2 and needs three digits, but the text ends at 3,
      // so the text is not a number.
      if (!(group + 3 <= s.size() && IsDigit(s[group]) && IsDigit(s[group + 1]) &&
            IsDigit(s[group + 2]) && (group + 3 == s.size() || !IsDigit(s[group + 3]))))
        return std::nullopt;
      i = group;
      lastWasDigit = false;
    } else {
      break;
    }
  }
  const int integerDigits = digits;
  if (i < s.size() && s.substr(i).starts_with(loc.decimal)) {
    i += loc.decimal.size();
    while (i < s.size() && IsDigit(s[i])) {
      take(s[i]);
      ++decimals;
      ++i;
    }
  }
  // Anything after the number, or no digits at all, fails. "5." with no decimals after the
  // separator reads as 5.
  if (i != s.size() || digits == 0) return std::nullopt;

  // Up to 15 digits: the digits as a whole number and the power of ten of
  // the decimals are both exact doubles, so one division gives the correctly
  // rounded value, the same as the full conversion below, at a fraction of
  // its cost (the editors read and check every number cell this way).
  if (digits <= 15) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Both operands are exact because whole is below 10^15 < 2^53. "1,234.5" gives 12345 / 1e1 =
    // 1234.5. The value of decimals is at most 15, which stays inside the table.
    const double value = static_cast<double>(whole) / kPowersOfTen[decimals];
    return negative ? -value : value;
  }

  // Longer: the digits in "C" form ([-]digits[.digits]) for the full
  // conversion.
  std::string plain;
  if (negative) plain.push_back('-');
  int seen = 0;
  // Group and decimal separators drop out as non-digits, and '.' is inserted after the integer
  // digits. A text with no integer digits starts with '.', as in ".123".
  for (size_t k = start; k < s.size(); ++k) {
    if (!IsDigit(s[k])) continue;
    if (seen++ == integerDigits) plain.push_back('.');
    plain.push_back(s[k]);
  }
  double result = 0;
  const char* first = plain.data();
  const char* last = plain.data() + plain.size();
  // from_chars reads in the "C" form whatever the locale, and anything it does not consume fully
  // gives nothing.
  auto [ptr, ec] = std::from_chars(first, last, result);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return result;
}

bool IsNumeric(std::string_view textValue) { return ParseNumber(textValue).has_value(); }

double ToDouble(std::string_view textValue) {
  if (auto n = ParseNumber(textValue)) return *n;
  // Error 13 is the host's type mismatch number.
  throw Error(err::kTypeMismatch, "Type mismatch", "Belvane");
}

} // namespace belvane::text
