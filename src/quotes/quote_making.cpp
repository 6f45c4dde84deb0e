// Making a quote and changing its header, and the rules of what a header
// may hold (header_rules.hpp).
#include "quotes/header_rules.hpp"
#include "quotes/quote_header.hpp"
#include "quotes/quote_rows.hpp"

#include "text/number.hpp"
#include "text/strings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace belvane::data {

using namespace quote_rows;

namespace {

// The nouns that Allowed puts after "type", so each refusal ends with what to enter instead.
constexpr const char* kRate = "an hourly rate";
constexpr const char* kMarkup = "a markup percentage";
// Counted in bytes, since the check uses size().
constexpr size_t kLongest = 20;

// "The R&R rate", "The new parts markup".
std::string The(const char* words) {
  std::string w = words;
  // The first letter is lowered only when the second is lowercase: "New parts markup" becomes "The
  // new parts markup", while "R&R rate" keeps its capital.
  if (w.size() > 1 && std::islower(static_cast<unsigned char>(w[1])))
    w[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[0])));
  return "The " + w;
}

std::string Shown(double v) { return text::FormatNumber(v, text::kHours); }

std::string Allowed(const HeaderFigure& f) {
  return "type " + std::string(f.noun) + " from " + Shown(f.least) + " to " + Shown(f.most) + ".";
}

// What a quote number or sub-quote may be: what every database and file
// name takes, and what an estimator can read out on the telephone.
std::optional<std::string> NumberRefusal(const char* words, const std::string& number) {
  const std::string w = The(words);
  // Only the emptiness test trims; spaces elsewhere fail the character test below.
  if (text::Trim(number).empty()) return w + " is empty: give the quote one.";
  if (number.size() > kLongest)
    return w + " \"" + number + "\" is longer than " + std::to_string(kLongest) +
           " characters: give a shorter one.";
  const auto takes = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == '.';
  };
  if (!std::all_of(number.begin(), number.end(), takes))
    return w + " \"" + number +
           "\" holds a character that is not a letter, a digit, \"-\", \"/\" or \".\": "
           "give it only those.";
  return std::nullopt;
}

// The refusals of the fields of `header` that differ from `stored` (all of
// them without it).
std::vector<std::string> Refusals(const QuoteHeader& h, const QuoteHeader* stored) {
  std::vector<std::string> out;
  // With no stored header, every field counts as changed, so a new quote has all of its fields
  // checked.
  const auto changed = [&](auto m) { return !stored || h.*m != stored->*m; };
  if (changed(&QuoteHeader::qtnno))
    if (auto why = NumberRefusal("Quote number", h.qtnno)) out.push_back(*why);
  if (changed(&QuoteHeader::subquote))
    if (auto why = NumberRefusal("Sub-quote", h.subquote)) out.push_back(*why);
  // Changing either half of the vehicle rechecks both halves.
  if ((changed(&QuoteHeader::make) || changed(&QuoteHeader::modelId)) &&
      (text::Trim(h.make).empty() || text::Trim(h.modelId).empty()))
    out.emplace_back("The quote has no vehicle: choose its make and model from the catalogue.");
  if (changed(&QuoteHeader::schedType) && h.schedType != "NRMA" && h.schedType != "MTA" &&
      h.schedType != "3RD" && h.schedType != "CP")
    out.push_back("The schedule \"" + h.schedType +
                  "\" is none of NRMA, MTA, 3RD and CP: choose "
                  "one of those.");
  // Every refusal is collected rather than stopping at the first, so one message lists all of
  // them.
  for (const HeaderFigure& f : kHeaderFigures) {
    const double v = h.*f.member;
    if (!changed(f.member)) continue;
    // This test comes first because a NaN fails both range comparisons and would otherwise pass.
    if (!std::isfinite(v))
      out.push_back(The(f.words) + " is not a number: " + Allowed(f));
    else if (v < f.least)
      out.push_back(The(f.words) + " " + Shown(v) + " is less than a quote takes: " + Allowed(f));
    else if (v > f.most)
      out.push_back(The(f.words) + " " + Shown(v) + " is more than a quote takes: " + Allowed(f));
  }
  return out;
}

// Refusals are separated by one space, e.g. "A." and "B." give "A. B.".
std::string Joined(const std::vector<std::string>& refusals) {
  std::string out;
  for (const std::string& r : refusals)
    out += (out.empty() ? "" : " ") + r;
  return out;
}

// The markups and the previous markup each one keeps.
constexpr std::array<std::pair<double QuoteHeader::*, double QuoteHeader::*>, 4> kMarkupPairs{{
    {&QuoteHeader::newMarkup, &QuoteHeader::oldNewMarkup},
    {&QuoteHeader::usedMarkup, &QuoteHeader::oldUsedMarkup},
    {&QuoteHeader::recoreMarkup, &QuoteHeader::oldRecoreMarkup},
    {&QuoteHeader::afterMarketMarkup, &QuoteHeader::oldAfterMarketMarkup},
}};

} // namespace

// Each entry holds the label, the header member, an inclusive least and most, and the noun used in
// refusals.
const std::array<HeaderFigure, 7> kHeaderFigures{{
    {"R&R rate", &QuoteHeader::rrRate, 0, 9999.99, kRate},
    {"Repair rate", &QuoteHeader::raRate, 0, 9999.99, kRate},
    {"Paint rate", &QuoteHeader::ptRate, 0, 9999.99, kRate},
    {"New parts markup", &QuoteHeader::newMarkup, 0, 999.99, kMarkup},
    {"Used parts markup", &QuoteHeader::usedMarkup, 0, 999.99, kMarkup},
    {"Recore parts markup", &QuoteHeader::recoreMarkup, 0, 999.99, kMarkup},
    {"After-market parts markup", &QuoteHeader::afterMarketMarkup, 0, 999.99, kMarkup},
}};

FigureReading ReadHeaderFigure(const HeaderFigure& f, std::string_view typed) {
  const std::string text = text::Trim(std::string(typed));
  // Blank input is refused before parsing, with its own message.
  if (text.empty()) return {std::nullopt, The(f.words) + " is empty: " + Allowed(f)};
  const std::optional<double> read = text::ParseNumber(text);
  if (!read || !std::isfinite(*read))
    return {std::nullopt, The(f.words) + " \"" + text + "\" is not a number: " + Allowed(f)};
  // As it will show: two decimals.
  const double value = text::ParseNumber(Shown(*read)).value_or(*read);
  if (value < f.least || value > f.most)
    return {std::nullopt, The(f.words) + " " + Shown(value) + " is " +
                              (value < f.least ? "less" : "more") +
                              " than a quote takes: " + Allowed(f)};
  return {value, {}};
}

std::string HeaderFigureText(const HeaderFigure& f, const QuoteHeader& header) {
  // Formatted the same way ReadHeaderFigure rounds, so showing a stored figure and reading it back
  // gives the same value.
  return Shown(header.*f.member);
}

std::vector<std::string> HeaderRefusals(const QuoteHeader& header, const QuoteHeader* stored) {
  return Refusals(header, stored);
}

// The message joins all refusals into one text, while the list is kept apart for callers that show
// them one by one.
HeaderRefused::HeaderRefused(const std::string& what, std::vector<std::string> refusals)
    : Error(err::kInvalidCall, what + ". " + Joined(refusals), kSource),
      refusals_(std::move(refusals)) {}

int QuoteStore::MakeQuote(const QuoteHeader& header) {
  const std::string what = "Quote " + header.qtnno + " was not made";
  // Checked before the transaction opens, so a refused header never touches the database.
  if (auto refusals = Refusals(header, nullptr); !refusals.empty())
    throw HeaderRefused(what, std::move(refusals));
  return InTransaction(*db_, header.qtnno, [&] {
    // A quote of that number made meanwhile elsewhere stays as it is.
    if (db_->Run(InsertHeaderSql(false), HeaderValues(header)) == 0)
      throw HeaderRefused(what, {"There is a quote " + header.qtnno +
                                 " already: give the new quote a number of its own."});
    const int version = LastVersion(header.qtnno) + 1;
    // Changes are taken against an empty header, so every field set on the new quote is recorded
    // as a change.
    InsertSave(header.qtnno, version, "made the quote", options_.who, false,
               HeaderChanges(QuoteHeader{}, header));
    KeepHeader(header, version, true);
    return version;
  });
}

int QuoteStore::ChangeHeader(const QuoteHeader& wanted) {
  const std::string what = "The header of quote " + wanted.qtnno + " was not changed";
  // Under the quote's lock: the markups replaced are the ones stored.
  return InTransaction(*db_, wanted.qtnno, [&] {
    // Read inside the transaction, so the comparison and the markup history below use the stored
    // row, not a copy the caller may hold.
    const std::optional<QuoteHeader> stored = GetQuote(wanted.qtnno);
    if (!stored)
      throw HeaderRefused(what, {"There is no quote " + wanted.qtnno +
                                 " in this database: it may have been removed elsewhere."});
    // Only the fields that differ from the stored header are checked, so an untouched stored value
    // that breaks a rule does not block other edits.
    if (auto refusals = Refusals(wanted, &*stored); !refusals.empty())
      throw HeaderRefused(what, std::move(refusals));
    QuoteHeader header = wanted;
    // The caller's previous markups are ignored. A changed markup moves its stored value into the
    // previous slot; an unchanged one keeps the stored previous value. E.g. stored new 20,
    // previous 15: wanting 25 gives previous 20, and wanting 20 keeps 15.
    for (const auto& [now, before] : kMarkupPairs)
      header.*before = header.*now != (*stored).*now ? (*stored).*now : (*stored).*before;
    db_->Run(InsertHeaderSql(true), HeaderValues(header));
    return RecordHeader(header, stored);
  });
}

} // namespace belvane::data
