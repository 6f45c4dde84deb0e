#pragma once
// The printed quote: its header (quote and sub-quote number, customer,
// vehicle, schedule, the hourly rates and the markups it is priced with,
// the saved version printed and when it was printed), the labour lines by
// operation, the parts with their side, part number, type and quantity, and
// the totals as the editors' strips show them, laid out for A4 paper with
// "Page 2 of 3" and the quote's version at the foot of every page. File >
// Print... sends it to a printer, File > Export PDF... to a PDF file; both
// print the same document.

#include "quote_summary.hpp"
#include "quotes/quote_store.hpp"

#include <QDateTime>
#include <QString>

class QPrinter;

namespace belvane::quote {

// The quote as a document (HTML for QTextDocument), printed at `printed`.
QString QuoteDocument(const data::QuoteHeader& header, const StoredQuote& quote,
                      const QDateTime& printed);

// What the foot of every page says before its page number: "Quote Q1001,
// version 7, printed 8 December 2026 14:35".
QString PageFoot(const data::QuoteHeader& header, const StoredQuote& quote,
                 const QDateTime& printed);

// Prints the document on `printer`, on A4 paper with 18 mm margins, the
// foot and "Page n of m" at the bottom of each page, and the column titles
// of a table that runs on to the next page repeated there.
void PrintQuoteDocument(QPrinter& printer, const QString& document, const QString& foot);

// Writes the quote to a PDF file at `path`; false (with the reason in
// `why`) when the file cannot be written.
bool ExportQuotePdf(const data::QuoteHeader& header, const StoredQuote& quote, const QString& path,
                    QString* why);

} // namespace belvane::quote
