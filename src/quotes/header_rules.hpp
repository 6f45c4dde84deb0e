#pragma once
// What a quote's header may hold, for a host that lets the estimator make a
// quote or change its rates and markups: the figures the estimator types
// (the three hourly rates and the four markups) with the range a quote
// keeps, their reading under the estimator's numeric locale, and every
// refusal in the estimator's words. QuoteStore::MakeQuote and
// QuoteStore::ChangeHeader refuse by the same rules, so a header a dialog
// let through is stored, and one it did not is never stored by any host.

#include "quotes/quote_store.hpp"
#include "text/error.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)

namespace belvane::data {

// A figure of the header the estimator types.
struct HeaderFigure {
  const char* words; // "R&R rate", "New parts markup"
  double QuoteHeader::*member;
  double least;
  double most;
  const char* noun; // "an hourly rate", "a markup percentage"
};

// The R&R, repair and paint rates (0 to 9,999.99 an hour, as a line's own
// R&R rate in the labour editor) and the markups of new, used (and
// exchange), recore and after-market parts (0 to 999.99 %), in that order.
// The previous markups are never typed: a change keeps them (ChangeHeader).
extern const std::array<HeaderFigure, 7> kHeaderFigures;

// The figure a text typed for `figure` stands for, as it will show (two
// decimals), under the estimator's numeric locale ("1.234,50" under a
// decimal comma); or why it is refused, in words that say what to type:
// "The R&R rate "55,5x" is not a number: type an hourly rate from 0.00 to
// 9,999.99." An empty text is refused too.
struct FigureReading {
  std::optional<double> value;
  std::string refusal;
};
FigureReading ReadHeaderFigure(const HeaderFigure& figure, std::string_view typed);

// A figure as the estimator reads and types it: "55.00", "1.234,50".
std::string HeaderFigureText(const HeaderFigure& figure, const QuoteHeader& header);

// Everything that keeps `header` from being stored, each in words (none:
// it may be stored): a quote number or sub-quote that is empty, longer than
// 20 characters or holds a character that is not a letter, digit, "-", "/"
// or "."; no vehicle; a schedule type that is not NRMA, MTA, 3RD or CP; a
// figure outside its range or not a number. With `stored`, the quote's
// header as stored, only what changes is looked at: a quote another program
// made keeps what it holds.
std::vector<std::string> HeaderRefusals(const QuoteHeader& header,
                                        const QuoteHeader* stored = nullptr);

// A header refused by MakeQuote or ChangeHeader: nothing was stored.
// Description() says every refusal; Refusals() lists them.
class HeaderRefused : public Error {
public:
  HeaderRefused(const std::string& what, std::vector<std::string> refusals);
  const std::vector<std::string>& Refusals() const noexcept { return refusals_; }

private:
  std::vector<std::string> refusals_;
};

} // namespace belvane::data

#pragma GCC visibility pop
