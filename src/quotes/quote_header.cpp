/*
 * Describes the quotes table's 24 header columns once, each as a column name, the estimator's
 * words and a pointer to the one QuoteHeader member it holds, and builds every header operation
 * from that one table: the column list, the upsert statement, reading a row, the values to bind
 * and the changes between two headers. Because each operation walks kHeaderFields in the same
 * order, the columns of HeaderColumns, the "?" of InsertHeaderSql and the values of HeaderValues
 * line up one for one.
 */
#include "quotes/quote_header.hpp"

#include "quotes/quote_rows.hpp"

#include <charconv>

namespace belvane::data::quote_rows {

namespace {

using H = QuoteHeader;

// Each builder sets exactly one of the three member pointers; the readers below pick a field's
// kind by which one is non-null, testing text, then number, else flag.
constexpr HeaderField Text(const char* column, const char* words, std::string H::*m) {
  return {column, words, m, nullptr, nullptr};
}
constexpr HeaderField Number(const char* column, const char* words, double H::*m) {
  return {column, words, nullptr, m, nullptr};
}
constexpr HeaderField Flag(const char* column, const char* words, bool H::*m) {
  return {column, words, nullptr, nullptr, m};
}

} // namespace

// This order is the column order of every statement built below; qtnno must stay first, since
// InsertHeaderSql leaves index 0 out of its update list as the conflict key.
const std::array<HeaderField, 24> kHeaderFields{{
    Text("qtnno", "Quote number", &H::qtnno),
    Text("subquote", "Sub-quote", &H::subquote),
    Text("customer", "Customer", &H::customer),
    Text("vehicle", "Vehicle", &H::vehicle),
    Text("make", "Make", &H::make),
    Text("model_id", "Model", &H::modelId),
    Text("body_id", "Body", &H::bodyId),
    Text("sched_type", "Schedule type", &H::schedType),
    Text("sched_id", "Schedule", &H::schedId),
    Text("mta_id", "MTA schedule", &H::mtaId),
    Text("third_id", "Third-party schedule", &H::thirdId),
    Number("rr_rate", "R&R rate", &H::rrRate),
    Number("ra_rate", "RA rate", &H::raRate),
    Number("pt_rate", "Paint rate", &H::ptRate),
    Flag("default_sched", "Default schedule", &H::defaultSched),
    Flag("insurer_changed", "Insurer changed", &H::insurerChanged),
    Number("new_markup", "New parts markup", &H::newMarkup),
    Number("used_markup", "Used parts markup", &H::usedMarkup),
    Number("recore_markup", "Recore parts markup", &H::recoreMarkup),
    Number("aftermarket_markup", "After-market parts markup", &H::afterMarketMarkup),
    Number("old_new_markup", "Previous new parts markup", &H::oldNewMarkup),
    Number("old_used_markup", "Previous used parts markup", &H::oldUsedMarkup),
    Number("old_recore_markup", "Previous recore parts markup", &H::oldRecoreMarkup),
    Number("old_aftermarket_markup", "Previous after-market parts markup",
           &H::oldAfterMarketMarkup),
}};

std::string HeaderColumns() {
  std::string out;
  for (const HeaderField& f : kHeaderFields)
    out += std::string(out.empty() ? "" : ", ") + f.column;
  return out;
}

std::string InsertHeaderSql(bool update) {
  std::string sql = "INSERT INTO quotes (" + HeaderColumns() + ") VALUES (?";
  std::string set;
  // The loop starts at 1 because the opening "(?" is the first field's. With fields qtnno, a, b it
  // gives "VALUES (?, ?, ?) ON CONFLICT(qtnno) DO UPDATE SET a = excluded.a, b = excluded.b".
  for (size_t i = 1; i < kHeaderFields.size(); ++i) {
    sql += ", ?";
    set += std::string(i > 1 ? ", " : "") + kHeaderFields[i].column + " = excluded." +
           kHeaderFields[i].column;
  }
  return sql + ") ON CONFLICT(qtnno) DO " + (update ? "UPDATE SET " + set : "NOTHING");
}

QuoteHeader ReadHeader(const Row& row, size_t first) {
  QuoteHeader h;
  for (size_t i = 0; i < kHeaderFields.size(); ++i) {
    const HeaderField& f = kHeaderFields[i];
    const Value& v = row.at(first + i);
    // A flag reads true for any nonzero number, matching the 1 or 0 that HeaderValues stores.
    if (f.text)
      h.*f.text = v.ToText();
    else if (f.number)
      h.*f.number = DoubleOf(v);
    else
      h.*f.flag = DoubleOf(v) != 0;
  }
  return h;
}

std::vector<Value> HeaderValues(const QuoteHeader& h) {
  std::vector<Value> out;
  for (const HeaderField& f : kHeaderFields) {
    if (f.text) {
      // The quote number in the refusal is cut at its first NUL, so the message itself holds none.
      RefuseNulText(h.*f.text,
                    "Quote " + h.qtnno.substr(0, h.qtnno.find('\0')) + ": a text of its header",
                    ". Nothing was saved.");
      out.emplace_back(h.*f.text);
    } else if (f.number) {
      out.emplace_back(h.*f.number);
    } else {
      out.emplace_back(static_cast<int32_t>(h.*f.flag));
    }
  }
  return out;
}

std::string HeaderText(const HeaderField& f, const QuoteHeader& h) {
  if (f.flag) return h.*f.flag ? "Yes" : "No";
  if (f.text) return (h.*f.text).empty() ? "(none)" : h.*f.text;
  char buf[40];
  // Without a precision, to_chars gives the shortest text that reads back to the same double: 55.0
  // shows "55", 55.5 shows "55.5".
  const auto end = std::to_chars(buf, buf + sizeof buf, h.*f.number).ptr; // shortest exact
  return std::string(buf, end);
}

std::vector<HeaderChange> HeaderChanges(const QuoteHeader& before, const QuoteHeader& after) {
  std::vector<HeaderChange> out;
  for (const HeaderField& f : kHeaderFields) {
    // Numbers are compared with exact ==, so 55 and 55.000001 count as a change.
    const bool same = f.text     ? before.*f.text == after.*f.text
                      : f.number ? before.*f.number == after.*f.number
                                 : before.*f.flag == after.*f.flag;
    // Only differing fields are listed, in table order; equal headers give an empty list, which
    // RecordHeader takes as nothing to save.
    if (!same) out.push_back({f.words, HeaderText(f, before), HeaderText(f, after)});
  }
  return out;
}

} // namespace belvane::data::quote_rows
