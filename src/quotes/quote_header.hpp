#pragma once
// A quote's header as the quotes table keeps it: its columns, what each is
// called in the estimator's words, and reading and comparing headers.
// Inside the library only.

#include "quotes/quote_database.hpp"
#include "quotes/quote_store.hpp"

#include <array>
#include <string>
#include <vector>

namespace belvane::data::quote_rows {

struct HeaderField {
  const char* column;
  const char* words; // "R&R rate"
  std::string QuoteHeader::*text = nullptr;
  double QuoteHeader::*number = nullptr;
  bool QuoteHeader::*flag = nullptr;
};

// The header's columns in table order; qtnno first.
extern const std::array<HeaderField, 24> kHeaderFields;

// "qtnno, subquote, ..." (each column after `prefix`).
std::string HeaderColumns();
// "INSERT INTO quotes (...) VALUES (?, ...)" over HeaderValues(), and with
// `update` "ON CONFLICT ... DO UPDATE" of every column but the quote
// number (else "DO NOTHING": a quote of that number stays as it is).
std::string InsertHeaderSql(bool update);
// A header read from the columns of HeaderColumns(), from `first` on.
QuoteHeader ReadHeader(const Row& row, size_t first = 0);
// The header's values in the order of HeaderColumns(); texts with a NUL
// character are refused.
std::vector<Value> HeaderValues(const QuoteHeader& h);

// A field's value as the estimator reads it: "55", "Yes", "(none)".
std::string HeaderText(const HeaderField& f, const QuoteHeader& h);
// The fields that differ between two headers of one quote.
std::vector<HeaderChange> HeaderChanges(const QuoteHeader& before, const QuoteHeader& after);

} // namespace belvane::data::quote_rows
