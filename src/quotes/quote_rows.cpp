/*
 * Turns quote item rows and values into SQL fragments, values ready to store, and text for the
 * editors, with helpers for edit-lease tokens and times. Item fields are addressed by their index
 * in kItemFields, so column lists, conversions and labels agree on one order. Values are converted
 * to a field's declared type before they are stored or compared, and a failed conversion falls
 * back to the value's text.
 */
#include "quotes/quote_rows.hpp"

#include "text/number.hpp"
#include "text/strings.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>

namespace belvane::data::quote_rows {

// Column names in kItemFields order, each with the prefix, so position i of a selected row is
// field i; e.g. prefix "q." gives "q.<name>, q.<name>, …".
std::string ItemColumns(std::string_view prefix) {
  std::string out;
  for (size_t i = 0; i < kItemFields.size(); ++i)
    out += (i ? ", " : "") + std::string(prefix) + kItemFields[i].name;
  return out;
}

// Starts with " AND" so it can be appended to a WHERE clause that already exists; any other kind
// adds no filter.
std::string KindFilter(ItemKind kind) {
  if (kind == ItemKind::Labour) return " AND Category IN ('R&R', 'RA', 'PAINT')";
  if (kind == ItemKind::Parts) return " AND Category = 'PRT'";
  return {};
}

std::string DescribeLine(const std::string& itemNo, const std::string& script,
                         const std::string& category) {
  // For example, item "12" with script "Bonnet" and category "RA" gives: Quote item 12 "Bonnet"
  // (repair).
  std::string out = "Quote item " + (itemNo.empty() ? std::string("(no item number)") : itemNo);
  if (!script.empty()) out += " \"" + script + "\"";
  // The operation in the editors' words: a labour line is up to three
  // records, one an operation.
  static constexpr std::pair<std::string_view, std::string_view> kOperations[] = {
      {"R&R", "R&R"}, {"RA", "repair"}, {"PAINT", "paint"}, {"PRT", "part"}};
  // An unknown category is shown as it stands, and an empty one adds no brackets.
  std::string operation = category;
  for (const auto& [code, words] : kOperations)
    if (code == category) operation = words;
  if (!operation.empty()) out += " (" + operation + ")";
  return out;
}

// fieldOf maps a kItemFields index to the recordset's field index; original picks the value as
// first loaded rather than the one stored now.
std::string DescribeItem(const Recordset& items, size_t rec, const std::vector<size_t>& fieldOf,
                         bool original) {
  auto text = [&](size_t i) {
    return (original ? items.StoredOriginal(rec, fieldOf[i]) : items.StoredValue(rec, fieldOf[i]))
        .ToText();
  };
  return DescribeLine(text(kItemNoField), text(kScriptField), text(kCategoryField));
}

void RefuseNulText(const std::string& text, const std::string& what, const char* tail) {
  // Returns quietly when there is no NUL; tail is appended to the message unchanged.
  if (text.find('\0') == std::string::npos) return;
  throw Error(err::kInvalidCall,
              what +
                  " holds a NUL character (code 0), which no quote database keeps: type it "
                  "again without it" +
                  tail,
              kSource);
}

Value StorableValue(const Value& v, size_t i) {
  // A null removed mark is stored as false rather than null.
  if (i == kDelItemField && v.IsNull()) return Value(false);
  Value converted = v.ConvertTo(kItemFields[i].type);
  if (converted.Type() == ValueType::Text) RefuseNulText(converted.ToText(), "the text");
  if (i == kAllowField && !converted.IsNull()) {
    // Starts at -1 so a value that will not convert to an integer is refused by the range test
    // below.
    int32_t mask = -1;
    try {
      mask = Value(converted).ToInt32();
    } catch (const Error&) {
    }
    // The trimmed text must read exactly as the integer: "5" and " 5 " pass, while "05" and "3.5"
    // are refused.
    if (mask < 0 || mask > 7 || text::Trim(converted.ToText()) != std::to_string(mask))
      throw Error(err::kTypeMismatch,
                  "the allowed operations must be a whole number from 0 to 7, not \"" +
                      converted.ToText() + "\"",
                  kSource);
  }
  return converted;
}

bool StoredAlike(const Value& a, const Value& b, size_t i) {
  // A null matches only another null.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  try {
    // Compares in the column's type, so "1" and "1.0" in a double column count as alike; if either
    // will not convert, the texts are compared.
    return a.ConvertStoredTo(kItemFields[i].type) == b.ConvertStoredTo(kItemFields[i].type);
  } catch (const Error&) {
    return a.ToText() == b.ToText();
  }
}

std::string FieldWords(size_t i, const std::string& category) {
  const std::string_view name = kItemFields[i].name;
  const bool part = category == "PRT";
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"DELITEM", "removed mark"},
      {"tag", "line mark"},
      {"qtnno", "quote number"},
      {"subquote", "sub-quote"},
      {"itemno", "Item No"},
      {"script", "Description"},
      {"Category", "operation"},
      {"rahour", "Repair hours"},
      {"pthour", "Paint hours"},
      {"report_on", "Report only"},
      {"blend", "Blend"},
      {"allow_tick", "allowed operations"},
      {"Rev", "Rev"},
      {"rr_rate2", "Rate"},
      {"partno", "Part number"},
      {"side", "Side"},
      {"mark", "Part type"},
      {"qty", "Quantity"},
      {"unitcost", "Unit price"},
      {"rowversion", "version"},
      {"ITEMID", "item id"}};
  // On a parts line the rrhour column holds the price, so its label depends on the category.
  if (name == "rrhour") return part ? "Price with markup" : "R&R hours";
  for (const auto& [column, words] : kWords)
    if (column == name) return std::string(words);
  // A column with no label is shown by its own name.
  return std::string(name);
}

std::string ShownValue(const Value& v, size_t i, const std::string& category) {
  // Null and empty text look the same to the editor.
  if (v.IsNull() || (v.Type() == ValueType::Text && v.ToText().empty())) return "(empty)";
  if (kItemFields[i].type == DataType::Double) {
    // If the value will not convert, it falls through to be shown as quoted text.
    try {
      const double d = v.ConvertStoredTo(DataType::Double).ToDouble();
      const bool price = kItemFields[i].name == std::string_view("rrhour") && category == "PRT";
      return text::FormatNumber(d, price ? text::kPrice : text::kHours);
    } catch (const Error&) {
    }
  }
  // The report-only and blend marks are ticks in the editors.
  const std::string_view name = kItemFields[i].name;
  if (kItemFields[i].type == DataType::Boolean || name == "report_on" || name == "blend") {
    try {
      // Any non-zero number reads as "yes".
      return v.ConvertStoredTo(DataType::Double).ToDouble() != 0 ? "yes" : "no";
    } catch (const Error&) {
    }
  }
  return "\"" + v.ToText() + "\"";
}

std::string RandomToken() {
  std::random_device random;
  std::string token;
  // Four 32-bit draws, each printed as eight zero-padded hex digits, make a 32-character token.
  for (int i = 0; i < 4; ++i) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(random()));
    token += buf;
  }
  return token;
}

double DoubleOf(const Value& v) {
  return v.IsNull() ? 0.0 : v.ConvertStoredTo(DataType::Double).ToDouble();
}

Clock::time_point TimeOf(const Value& ms) {
  // The stored number is milliseconds since the clock's epoch; a null gives the epoch itself.
  return Clock::time_point(std::chrono::milliseconds(static_cast<long long>(DoubleOf(ms))));
}

std::string TimeOfDay(Clock::time_point t) {
  const std::time_t tt = Clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%H:%M", &local);
  std::tm now{};
  const std::time_t nowT = std::time(nullptr);
  localtime_r(&nowT, &now);
  // A time on another day than today, in local time, also shows its date, e.g. "05 Mar 2024 14:30"
  // instead of "14:30".
  if (now.tm_yday != local.tm_yday || now.tm_year != local.tm_year) {
    char day[48];
    std::strftime(day, sizeof day, "%d %b %Y %H:%M", &local);
    return day;
  }
  return buf;
}

} // namespace belvane::data::quote_rows
