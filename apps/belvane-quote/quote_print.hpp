#pragma once
// The printed quote: its header (quote number, customer, date, schedule and
// rates), the vehicle, the labour lines by operation, the parts with their
// type and markup, and the totals, laid out for A4 paper. File > Print...
// sends it to a printer, File > Export PDF... to a PDF file; both print the
// same document.

#include "quote_summary.hpp"
#include "quotes/quote_store.hpp"

#include <QString>

class QPrinter;

namespace belvane::quote {

// The quote as a document (HTML for QTextDocument).
QString QuoteDocument(const data::QuoteHeader& header, const StoredQuote& quote);

// Prints the document on `printer`, on A4 paper with 15 mm margins and the
// page numbers at the foot of each page.
void PrintQuoteDocument(QPrinter& printer, const QString& document);

// Writes the quote to a PDF file at `path`; false (with the reason in
// `why`) when the file cannot be written.
bool ExportQuotePdf(const data::QuoteHeader& header, const StoredQuote& quote, const QString& path,
                    QString* why);

} // namespace belvane::quote
