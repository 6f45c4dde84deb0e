/*
 * Turns a stored quote into an HTML document, lays that out page by page on A4 with a footer on
 * each page, and can write it all to a PDF file. QuoteDocument builds a header table, labour
 * grouped by operation, the parts and the totals, using the small Row and Table helpers. PageFoot
 * gives the footer text. PrintQuoteDocument splits the laid-out document into page-high slices and
 * paints each slice with the footer and a page count. ExportQuotePdf sets up a PDF printer, uses
 * one timestamp for both the document and its footer, and judges success by the printer state and
 * the file written.
 */
#include "quote_print.hpp"

#include "quote_widgets.hpp"
#include "text/number.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>

namespace belvane::quote {

namespace {

QString H(const std::string& s) { return Q(s).toHtmlEscaped(); }
// Money amounts and percentages go through the same formatter as hours, so all figures print the
// same way.
QString Money(double v) { return Q(Hours(v)); }
QString Percent(double v) { return Money(v) + " %"; }

// One family is used for both the HTML body and the painted footer, so the two match on paper.
constexpr const char* kFont = "DejaVu Sans";

// The operations in full, as a customer reads them.
constexpr std::array<const char*, 3> kOperationTitles{"Remove and replace (R&R)", "Repair",
                                                      "Paint"};

// A table row; cells from `numbersFrom` on are figures, set to the right.
// The widths (percentages, 0 for none) set the table's columns, given on
// its first row. Only the second column (the descriptions) wraps: the
// others keep to one line.
QString Row(const QStringList& cells, int numbersFrom, const char* tag = "td",
            const QString& style = {}, const QList<int>& widths = {}) {
  QString row = "<tr" + (style.isEmpty() ? QString() : " style=\"" + style + "\"") + ">";
  for (int i = 0; i < cells.size(); ++i) {
    QString attributes = i >= numbersFrom ? " align=\"right\"" : " align=\"left\"";
    // Widths are written only for cells that have a positive entry, so later rows can pass none.
    if (i < widths.size() && widths[i] > 0) attributes += QString(" width=\"%1%\"").arg(widths[i]);
    // Only column 1 may wrap, so descriptions take up the extra width and figures never split
    // across lines.
    if (i != 1) attributes += " style=\"white-space: nowrap\"";
    row += QString("<%1%2>%3</%1>").arg(tag, attributes, cells[i]);
  }
  return row + "</tr>";
}

// A table whose title row (`head`) is printed again at the top of each
// page it runs on to.
QString Table(const QString& head, const QString& rows, int percent = 100) {
  // The table is full width unless a percentage is given; the totals table uses 60.
  return QString("<table width=\"%1%\" cellspacing=\"0\" cellpadding=\"2\">").arg(percent) +
         (head.isEmpty() ? QString() : "<thead>" + head + "</thead>") + rows + "</table>";
}

// The markup of a part's price over its unit cost, as a percentage ("30.00
// %"); nothing for a part without a cost.
QString MarkupText(const PartLine& part) {
  // A zero or negative cost gives an empty cell, which also avoids dividing by zero.
  if (part.unitCost <= 0) return QString();
  // For example, a price of 130 over a unit cost of 100 gives (1.3 - 1) * 100 = 30.
  return Percent((part.price / part.unitCost - 1) * 100);
}

// "L" and "R" as stored; a part of neither side shows none.
QString SideText(const std::string& side) { return side == "O" ? QString() : H(side); }

// As the version's time is given: a German desktop would otherwise put
// "Mittwoch, 9. Dezember" among English words.
QString PrintedText(const QDateTime& printed) { return printed.toString("yyyy-MM-dd HH:mm"); }

QString VersionText(const StoredQuote& quote) {
  if (!quote.saved) return "as first stored (no saved version yet)";
  // Only the first 16 characters of the saved time are shown.
  return QString("%1, saved %2 by %3")
      .arg(quote.version)
      .arg(TimeText(quote.saved->at).left(16), H(quote.saved->by.Describe()));
}

// The R&R lines charged at a rate of their own, not the quote's: " (2
// lines at their own rate)".
QString OwnRates(const data::QuoteHeader& header, const StoredQuote& quote) {
  const auto own = std::count_if(
      quote.labour.lines.begin(), quote.labour.lines.end(), [&](const SummaryLine& line) {
        // The rates are compared as formatted text, so rates that differ only beyond the printed
        // digits count as the same rate.
        return line.operation == editor::kRemoveReplace && Money(line.rate) != Money(header.rrRate);
      });
  if (own == 0) return {};
  return own == 1 ? QString(" (1 line at its own rate)")
                  : QString(" (%1 lines at their own rate)").arg(own);
}

} // namespace

QString PageFoot(const data::QuoteHeader& header, const StoredQuote& quote,
                 const QDateTime& printed) {
  // The sub-quote is shown only when it is non-empty and not "0": "Quote Q1004/2, version 3,
  // printed 2024-01-05 14:30".
  return "Quote " + Q(header.qtnno) +
         (header.subquote.empty() || header.subquote == "0" ? QString()
                                                            : "/" + Q(header.subquote)) +
         ", version " + QString::number(quote.version) + ", printed " + PrintedText(printed);
}

QString QuoteDocument(const data::QuoteHeader& header, const StoredQuote& quote,
                      const QDateTime& printed) {
  const editor::QuoteTotals& t = quote.totals;
  const QString rule = "border-bottom: 1px solid #888";
  QString html = QString("<html><body style=\"font-family: '%1', sans-serif; font-size: 9pt\">"
                         "<h1 style=\"font-size: 16pt\">Quote ")
                     .arg(kFont) +
                 H(header.qtnno) + "</h1>";
  const auto label = [](const char* words) { return QString("<b>%1</b>").arg(words); };
  // A label and its value over the other three columns.
  const auto wide = [&](const char* words, const QString& value) {
    return "<tr><td style=\"white-space: nowrap\">" + label(words) + "</td><td colspan=\"3\">" +
           value + "</td></tr>";
  };
  // This table has no title row. Its column widths come from the first row, and numbersFrom 4
  // leaves every cell left-aligned.
  html += Table(
      {},
      Row({label("Customer"), H(header.customer), label("Sub-quote"), H(header.subquote)}, 4, "td",
          {}, {17, 45, 12, 26}) +
          Row({label("Vehicle"), H(header.vehicle), label("Schedule"), H(header.schedType)}, 4) +
          wide("Rates per hour", "R&amp;R " + Money(header.rrRate) + OwnRates(header, quote) +
                                     ", Repair " + Money(header.raRate) + ", Paint " +
                                     Money(header.ptRate)) +
          wide("Parts markups", "New " + Percent(header.newMarkup) + ", Used and exchange " +
                                    Percent(header.usedMarkup) + ", Recore " +
                                    Percent(header.recoreMarkup) + ", After market " +
                                    Percent(header.afterMarketMarkup)) +
          wide("Version", VersionText(quote)) + wide("Printed", PrintedText(printed)));

  // Labour, one section per operation.
  html += "<h2 style=\"font-size: 12pt\">Labour</h2>";
  QString labour;
  // Sections follow the order of kOperationNames. A line belongs to the section whose index equals
  // its operation.
  for (size_t op = 0; op < kOperationNames.size(); ++op) {
    QString lines;
    for (const SummaryLine& line : quote.labour.lines) {
      if (static_cast<size_t>(line.operation) != op) continue;
      lines += Row({H(line.itemNo), H(line.description), Money(line.hours), Money(line.rate),
                    line.reportOnly ? QString("report only") : Money(line.Amount())},
                   2);
    }
    // An operation with no lines gets no heading and no subtotal.
    if (lines.isEmpty()) continue;
    const QString name = QString(kOperationNames[op]).toHtmlEscaped();
    labour += "<tr><td colspan=\"5\"><b>" + QString(kOperationTitles[op]).toHtmlEscaped() +
              "</b></td></tr>";
    labour += lines;
    // The subtotal uses the quote's totals for the operation, not a sum of the rows above it.
    labour += Row({"", "<i>" + name + " total</i>", "<i>" + Money(t.hours[op]) + "</i>", "",
                   "<i>" + Money(t.amounts[op]) + "</i>"},
                  2);
  }
  if (labour.isEmpty())
    html += "<p>No labour lines.</p>";
  else
    html += Table(Row({"Item No", "Labour operation", "Hours", "Rate", "Amount"}, 2, "th", rule,
                      {12, 52, 12, 12, 12}),
                  labour);

  // Parts.
  html += "<h2 style=\"font-size: 12pt\">Parts</h2>";
  QString parts;
  // From Qty onwards (index 5) the cells are right-aligned. The price uses the kPrice number
  // format, unlike the other money columns.
  for (const PartLine& part : quote.parts.lines)
    parts += Row({H(part.itemNo), H(part.description), SideText(part.side), H(part.partNo),
                  H(part.type), QString::number(part.qty), Money(part.unitCost), MarkupText(part),
                  H(text::FormatNumber(part.price, text::kPrice)),
                  part.reportOnly ? QString("report only") : Money(part.Sell())},
                 5);
  if (parts.isEmpty())
    html += "<p>No parts.</p>";
  else
    html += "<div style=\"font-size: 8pt\">" +
            Table(Row({"Item No", "Description", "Side", "Part No", "Type", "Qty", "Unit cost",
                       "Markup", "Price", "Line total"},
                      5, "th", rule, {8, 32, 4, 12, 8, 4, 8, 8, 8, 8}),
                  parts) +
            "</div>";

  // Totals, in the words and figures of the editors' strips.
  html += "<h2 style=\"font-size: 12pt\">Totals</h2>";
  QString totals;
  // Every operation gets a totals row, even one with no labour lines.
  for (size_t op = 0; op < kOperationNames.size(); ++op)
    totals += Row(
        {QString(kOperationNames[op]).toHtmlEscaped(), Money(t.hours[op]), Money(t.amounts[op])},
        1);
  // The report-only row appears only when some report-only hours exist.
  if (t.reportOnlyHours != 0)
    totals += Row({"Report only (not charged)", Money(t.reportOnlyHours), ""}, 1);
  totals += Row(
      {"<b>Labour</b>", "<b>" + Money(t.Hours()) + "</b>", "<b>" + Money(t.Amount()) + "</b>"}, 1);
  totals += Row({"Parts at cost", "", Money(t.cost)}, 1);
  totals += Row({"Parts with markup", "", Money(t.sell)}, 1);
  totals += Row({"Parts margin", "", Money(t.Margin())}, 1);
  totals += Row({"<b>Quote total</b>", "", "<b>" + Money(t.Total()) + "</b>"}, 1, "td",
                "border-top: 1px solid #888");
  html += Table(Row({"", "Hours", "Amount"}, 1, "th", rule, {60, 20, 20}), totals, 60);
  return html + "</body></html>";
}

void PrintQuoteDocument(QPrinter& printer, const QString& document, const QString& foot) {
  // The page and its margins are set here, so the layout below is sized from them and not from the
  // printer's defaults.
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(18, 18, 18, 14), QPageLayout::Millimeter));
  QPainter painter;
  // When the painter cannot start, nothing is drawn, and the caller learns of it from
  // printerState.
  if (!painter.begin(&printer)) return; // the printer's state tells
  // Laid out at the printer's resolution, so the points of the fonts are
  // points on paper.
  QTextDocument text;
  // Setting the printer as the paint device before setHtml makes the layout use the printer's
  // resolution.
  text.documentLayout()->setPaintDevice(&printer);
  // With a zero margin, each page slice starts exactly at a multiple of bodyHeight.
  text.setDocumentMargin(0);
  text.setHtml(document);
  QFont footFont(kFont);
  footFont.setPointSizeF(8);
  const QFontMetricsF metrics(footFont, &printer);
  const QSizeF area = printer.pageLayout().paintRectPixels(printer.resolution()).size();
  // The footer area is 2.5 text lines high: one line for the text at the bottom, and the gap above
  // it that holds the rule.
  const qreal footHeight = metrics.height() * 2.5;
  const qreal bodyHeight = area.height() - footHeight;
  // Setting the page size makes the layout break the document into pages bodyHeight high, which
  // gives pageCount.
  text.setPageSize(QSizeF(area.width(), bodyHeight));
  const int pages = text.pageCount();
  for (int page = 0; page < pages; ++page) {
    if (page > 0) printer.newPage();
    painter.save();
    const QRectF body(0, page * bodyHeight, area.width(), bodyHeight);
    // The document is laid out as one tall strip. Shifting it up by page * bodyHeight brings this
    // page's slice to the top, and the clip hides the neighbouring slices.
    painter.translate(0, -body.top());
    painter.setClipRect(body);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = body;
    context.palette.setColor(QPalette::Text, Qt::black);
    text.documentLayout()->draw(&painter, context);
    // Restoring here undoes the translation and the clip, so the footer is drawn in page
    // coordinates.
    painter.restore();

    // The footer text sits in the last text-line height of the printable area, inside the space
    // taken off the body.
    const QRectF line(0, area.height() - metrics.height(), area.width(), metrics.height());
    painter.setPen(QPen(Qt::gray, 0));
    // The rule is half a line above the footer text, across the full printable width.
    painter.drawLine(QPointF(0, line.top() - metrics.height() * 0.5),
                     QPointF(area.width(), line.top() - metrics.height() * 0.5));
    painter.setPen(Qt::black);
    painter.setFont(footFont);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, foot);
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                     QString("Page %1 of %2").arg(page + 1).arg(pages));
  }
  painter.end();
}

bool ExportQuotePdf(const data::QuoteHeader& header, const StoredQuote& quote, const QString& path,
                    QString* why) {
  // At high resolution the printer's pixel sizes, and so the layout above, are finer than at
  // screen resolution.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setDocName("Quote " + Q(header.qtnno));
  printer.setCreator("Belvane Quote");
  // One timestamp serves both the document's "Printed" row and the footer, so the two always
  // agree.
  const QDateTime now = QDateTime::currentDateTime();
  PrintQuoteDocument(printer, QuoteDocument(header, quote, now), PageFoot(header, quote, now));
  const QFileInfo written(path);
  // Any one of three signs counts as failure: a printer error, a missing file or an empty file.
  // why is filled only when the caller gave one.
  if (printer.printerState() == QPrinter::Error || !written.exists() || written.size() == 0) {
    if (why) *why = "the file " + path + " could not be written";
    return false;
  }
  return true;
}

} // namespace belvane::quote
