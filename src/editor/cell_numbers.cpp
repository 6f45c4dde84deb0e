#include "editor/cell_numbers.hpp"

#include "text/number.hpp"
#include "text/strings.hpp"

#include <cmath>

namespace belvane::editor {

namespace {

bool IsWholeNumberText(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// At most `most` characters of a typed text, whole UTF-8 characters only.
std::string CutShort(std::string_view typed, size_t most) {
  if (typed.size() <= most) return std::string(typed);
  size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(typed[end]) & 0xC0) == 0x80)
    --end;
  return std::string(typed.substr(0, end)) + "...";
}

} // namespace

std::optional<double> ShownCellNumber(std::string_view text, const NumberRule& rule) {
  std::string_view trimmed = text::TrimmedView(text);
  std::optional<double> value;
  if (rule.shown.empty()) {
    // Whole numbers only, digits as typed: no point or separator, and a
    // sign only on a stored value (the keys type none).
    const bool negative = !trimmed.empty() && trimmed.front() == '-';
    if (negative) trimmed.remove_prefix(1);
    if (!IsWholeNumberText(trimmed) || trimmed.size() > 15) return std::nullopt;
    value = text::ParseNumber(trimmed);
    if (value && negative) value = -*value;
  } else if (const auto typed = text::ParseNumber(trimmed); typed && std::isfinite(*typed)) {
    // The value as the cell will show it, so the range holds for what is
    // stored, not only for what was typed. A text already in its shown form
    // (as the cells hold them) reads back as it was typed, and is seen to be
    // so without formatting it.
    if (text::IsShownForm(trimmed, rule.shown)) {
      value = typed;
    } else {
      const std::string shown = text::FormatNumber(*typed, rule.shown);
      value = shown == trimmed ? typed : text::ParseNumber(shown);
    }
  }
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<double> CellNumber(std::string_view text, const NumberRule& rule) {
  const std::optional<double> value = ShownCellNumber(text, rule);
  if (!value || *value < rule.least || *value > rule.most) return std::nullopt;
  return value;
}

bool ShowsAlike(double a, double b, const NumberRule& rule) {
  if (a == b) return true;
  const std::string_view pattern = rule.shown.empty() ? std::string_view("0") : rule.shown;
  return text::FormatNumber(a, pattern) == text::FormatNumber(b, pattern);
}

bool IsNumberKey(int keyAscii, const NumberRule& rule) {
  if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == ' ') return true;
  if (keyAscii == '-') return rule.least < 0;
  if (rule.shown.empty()) return false;
  const text::NumberLocale& locale = text::CurrentNumberLocale();
  for (const std::string* sign : {&locale.decimal, &locale.group})
    if (sign->size() == 1 && keyAscii == static_cast<unsigned char>((*sign)[0])) return true;
  return false;
}

std::string AllowedRange(const NumberRule& rule) {
  const std::string_view pattern = rule.shown.empty() ? std::string_view("###,##0") : rule.shown;
  return "from " + text::FormatNumber(rule.least, pattern) + " to " +
         text::FormatNumber(rule.most, pattern);
}

std::string NumberRefusal(std::string_view line, std::string_view column, std::string_view typed,
                          const NumberRule& rule) {
  std::string why = "\"" + CutShort(text::Trim(std::string(typed)), 24) + "\" in \"" +
                    std::string(column) + "\" is not " + rule.noun + " the quote can keep.";
  const std::string whole = rule.shown.empty() ? " whole number" : std::string();
  return std::string(line) + ": " + why + " Type a" + (whole.empty() ? " number" : whole) + " " +
         AllowedRange(rule) + ", or clear the cell.";
}

} // namespace belvane::editor
