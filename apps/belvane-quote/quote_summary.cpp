/*
 * Turns a quote's stored item records into display lines and totals by handing each record to the
 * editor's charge rule and keeping only the records that rule prices. StoredSummary and
 * StoredPartsSummary read the quote header first, because its rates and markups price the lines,
 * and only then load the labour or parts records. LoadStoredQuote calls both and adds their lines
 * into one set of totals. It reads the newest saved version before and after reading the lines, so
 * that the version it reports matches the lines it returns.
 */
#include "quote_summary.hpp"

#include "text/number.hpp"
#include "text/strings.hpp"

namespace belvane::quote {

std::string Hours(double value) { return text::FormatNumber(value, text::kHours); }

QuoteSummary StoredSummary(data::QuoteStore& store, const std::string& qtnno) {
  const auto header = store.GetQuote(qtnno);
  // An unknown quote gives an empty summary, and its items are never loaded.
  if (!header) return {};
  data::RecordsetPtr items = store.LoadItems(qtnno, data::ItemKind::Labour);
  return Summarize(*items, *header);
}

QuoteSummary Summarize(data::Recordset& items, const data::QuoteHeader& quote) {
  QuoteSummary summary;
  // An empty record set returns before MoveFirst is called on it.
  if (items.RecordCount() == 0) return summary;
  const editor::QuoteRates rates{quote.rrRate, quote.raRate, quote.ptRate};
  for (items.MoveFirst(); !items.Eof(); items.MoveNext()) {
    const auto charge = editor::LabourChargeOfRecord(items, rates);
    // A record the charge rule gives nothing for is left out of the lines and the totals alike.
    if (!charge) continue;
    SummaryLine line;
    // Fills the inherited charge part of the line; the record's own text fields are added after
    // it.
    static_cast<editor::LabourCharge&>(line) = *charge;
    line.itemNo = items.Collect("itemno").ToText();
    line.description = items.Collect("script").ToText();
    summary.totals.Add(line);
    summary.lines.push_back(std::move(line));
  }
  return summary;
}

std::string PartTypeName(const std::string& letter) {
  std::string t = text::UCase(text::Trim(letter));
  // A blank or all-space letter means a new part. An unknown letter comes back trimmed and in
  // capitals, so " z " gives "Z".
  if (t.empty()) return "New";
  if (t == "U") return "Used";
  if (t == "X") return "Exchange";
  if (t == "C") return "Recore";
  if (t == "A") return "After market";
  return t;
}

PartsSummary SummarizeParts(data::Recordset& items, const data::QuoteHeader& quote) {
  PartsSummary summary;
  if (items.RecordCount() == 0) return summary;
  const editor::Markups today{quote.newMarkup, quote.usedMarkup, quote.recoreMarkup,
                              quote.afterMarketMarkup};
  for (items.MoveFirst(); !items.Eof(); items.MoveNext()) {
    const auto charge = editor::PartChargeOfRecord(items, today);
    // As with labour, a record without a part charge is skipped entirely.
    if (!charge) continue;
    PartLine line;
    static_cast<editor::PartCharge&>(line) = *charge;
    line.itemNo = items.Collect("itemno").ToText();
    line.description = items.Collect("script").ToText();
    line.type = PartTypeName(items.Collect("mark").ToText());
    line.side = text::Trim(items.Collect("side").ToText());
    line.partNo = text::Trim(items.Collect("partno").ToText());
    summary.totals.Add(line);
    summary.lines.push_back(std::move(line));
  }
  return summary;
}

PartsSummary StoredPartsSummary(data::QuoteStore& store, const std::string& qtnno) {
  const auto header = store.GetQuote(qtnno);
  if (!header) return {};
  data::RecordsetPtr items = store.LoadItems(qtnno, data::ItemKind::Parts);
  return SummarizeParts(*items, *header);
}

StoredQuote LoadStoredQuote(data::QuoteStore& store, const std::string& qtnno) {
  const auto newest = [&]() -> std::optional<data::SavedVersion> {
    // Asks for a history page of one entry, with before 0. An empty history gives no version,
    // which is counted as 0 below.
    auto page = store.History(qtnno, {.before = 0, .count = 1});
    if (page.empty()) return std::nullopt;
    return std::move(page[0]);
  };
  // The version is read before and after the lines: a save between the
  // two reads the lines again, so the version named is the one read.
  std::optional<data::SavedVersion> saved = newest();
  for (int attempt = 0;; ++attempt) {
    // The quote is built anew on each attempt, so totals from a discarded read never carry over.
    StoredQuote quote{StoredSummary(store, qtnno), StoredPartsSummary(store, qtnno), {}, 0, {}};
    std::optional<data::SavedVersion> after = newest();
    const int was = saved ? saved->version : 0;
    const int is = after ? after->version : 0;
    // Attempts 0 to 2 read again whenever the version moved; attempt 3 keeps whatever it read. For
    // example, a save during attempt 0 gives was 7 and is 8, so saved becomes 8; attempt 1 then
    // reads 8 and 8 and accepts.
    if (was != is && attempt < 3) {
      saved = std::move(after);
      continue;
    }
    // The totals are combined only after the version check has accepted this read.
    for (const SummaryLine& line : quote.labour.lines)
      quote.totals.Add(line);
    for (const PartLine& part : quote.parts.lines)
      quote.totals.Add(part);
    quote.version = is;
    quote.saved = std::move(after);
    return quote;
  }
}

} // namespace belvane::quote
