#pragma once
// What the demo host shows of a quote: its labour lines, one per record, its
// parts, and the totals. The charge of each record and the totals come from
// the component's one rule (editor/quote_totals), which the editors' totals
// strips use too, so the host and the editors always show the same figures.

#include "data/recordset.hpp"
#include "editor/quote_totals.hpp"
#include "quotes/quote_store.hpp"

#include <optional>
#include <string>
#include <vector>

namespace belvane::quote {

using editor::kOperationNames;

// A labour record: its hours at its rate (the R&R rate the record carries,
// else the quote's rate of the operation).
struct SummaryLine : editor::LabourCharge {
  std::string itemNo;
  std::string description;
};

struct QuoteSummary {
  std::vector<SummaryLine> lines;
  editor::QuoteTotals totals; // labour only
};

// The labour records of `items` the editors show, in the record set's order.
QuoteSummary Summarize(data::Recordset& items, const data::QuoteHeader& quote);

// The quote's labour lines as stored now (empty for no such quote).
QuoteSummary StoredSummary(data::QuoteStore& store, const std::string& qtnno);

// One part of the quote: its price with markup is the record's rrhour.
struct PartLine : editor::PartCharge {
  std::string itemNo;
  std::string description;
  std::string type; // "New", "Used", "Exchange", "Recore", "After market"
  std::string side; // "L", "R", or as stored ("O": neither)
  std::string partNo;
};

struct PartsSummary {
  std::vector<PartLine> lines;
  editor::QuoteTotals totals; // parts only
};

// The name of a part-type letter ("", "U", "X", "C", "A").
std::string PartTypeName(const std::string& letter);
// The parts records of `items` the editors show, in the record set's order.
PartsSummary SummarizeParts(data::Recordset& items, const data::QuoteHeader& quote);
// The quote's parts as stored now.
PartsSummary StoredPartsSummary(data::QuoteStore& store, const std::string& qtnno);

// The whole quote as stored now: its labour lines, its parts, the totals
// of both, and the saved version they are (0 and none: no version kept
// yet), read so that the lines are those of that version.
struct StoredQuote {
  QuoteSummary labour;
  PartsSummary parts;
  editor::QuoteTotals totals;
  int version = 0;
  std::optional<data::SavedVersion> saved;
};
StoredQuote LoadStoredQuote(data::QuoteStore& store, const std::string& qtnno);

// "2.50" and "1,234.50": hours and amounts as the editors show them.
std::string Hours(double value);

} // namespace belvane::quote
