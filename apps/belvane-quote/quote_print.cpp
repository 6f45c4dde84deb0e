#include "quote_print.hpp"

#include "text/number.hpp"

#include <QDate>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>

namespace belvane::quote {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); }
QString Money(double v) { return QString::fromStdString(Hours(v)); }

// A table row; cells from `numbersFrom` on are figures, set to the right.
// The widths (percentages, 0 for none) set the table's columns, given on
// its first row.
// Only the second column (the descriptions) wraps: the others keep a line.
QString Row(const QStringList& cells, int numbersFrom, const char* tag = "td",
            const QString& style = {}, const QList<int>& widths = {}) {
  QString row = "<tr" + (style.isEmpty() ? QString() : " style=\"" + style + "\"") + ">";
  for (int i = 0; i < cells.size(); ++i) {
    QString attributes = i >= numbersFrom ? " align=\"right\"" : " align=\"left\"";
    if (i < widths.size() && widths[i] > 0) attributes += QString(" width=\"%1%\"").arg(widths[i]);
    if (i != 1) attributes += " style=\"white-space: nowrap\"";
    row += QString("<%1%2>%3</%1>").arg(tag, attributes, cells[i]);
  }
  return row + "</tr>";
}

QString Table(const QString& rows, int percent = 100) {
  return QString("<table width=\"%1%\" cellspacing=\"0\" cellpadding=\"2\">").arg(percent) + rows +
         "</table>";
}

// The markup of a part's price over its unit cost, as a percentage ("30.00
// %"); nothing for a part without a cost.
QString MarkupText(const PartLine& part) {
  if (part.unitCost <= 0) return QString();
  return Money((part.price / part.unitCost - 1) * 100) + " %";
}

} // namespace

QString QuoteDocument(const data::QuoteHeader& header, const StoredQuote& quote) {
  const editor::QuoteTotals& t = quote.totals;
  const QString rule = "border-bottom: 1px solid #888";
  QString html = "<html><body style=\"font-family: 'DejaVu Sans', sans-serif; font-size: 9pt\">"
                 "<h1 style=\"font-size: 16pt\">Quote " +
                 Q(header.qtnno) + "</h1>";
  html +=
      Table(Row({"<b>Customer</b>", Q(header.customer), "<b>Date</b>",
                 QLocale().toString(QDate::currentDate(), QLocale::LongFormat)},
                4, "td", {}, {16, 44, 12, 28}) +
            Row({"<b>Vehicle</b>", Q(header.vehicle), "<b>Schedule</b>", Q(header.schedType)}, 4) +
            Row({"<b>Rates per hour</b>",
                 "R&amp;R " + Money(header.rrRate) + ", Repair " + Money(header.raRate) +
                     ", Paint " + Money(header.ptRate),
                 "", ""},
                4));

  // Labour, one section per operation.
  html += "<h2 style=\"font-size: 12pt\">Labour</h2>";
  QString labour;
  for (size_t op = 0; op < kOperationNames.size(); ++op) {
    QString lines;
    for (const SummaryLine& line : quote.labour.lines) {
      if (static_cast<size_t>(line.operation) != op) continue;
      lines += Row({Q(line.itemNo), Q(line.description), Money(line.hours), Money(line.rate),
                    line.reportOnly ? QString("report only") : Money(line.Amount())},
                   2);
    }
    if (lines.isEmpty()) continue;
    labour +=
        Row({"<b>" + QString(kOperationNames[op]).toHtmlEscaped() + "</b>", "", "", "", ""}, 2);
    labour += lines;
    labour += Row({"", "<i>" + QString(kOperationNames[op]).toHtmlEscaped() + " total</i>",
                   "<i>" + Money(t.hours[op]) + "</i>", "", "<i>" + Money(t.amounts[op]) + "</i>"},
                  2);
  }
  if (labour.isEmpty())
    html += "<p>No labour lines.</p>";
  else
    html += Table(Row({"Item No", "Description", "Hours", "Rate", "Amount"}, 2, "th", rule,
                      {12, 52, 12, 12, 12}) +
                  labour);

  // Parts.
  html += "<h2 style=\"font-size: 12pt\">Parts</h2>";
  QString parts;
  for (const PartLine& part : quote.parts.lines)
    parts += Row({Q(part.itemNo), Q(part.description), Q(part.type), QString::number(part.qty),
                  Money(part.unitCost), MarkupText(part),
                  Q(text::FormatNumber(part.price, text::kPrice)),
                  part.reportOnly ? QString("report only") : Money(part.Sell())},
                 3);
  if (parts.isEmpty())
    html += "<p>No parts.</p>";
  else
    html += Table(
        Row({"Item No", "Description", "Type", "Qty", "Unit cost", "Markup", "Price", "Line total"},
            3, "th", rule, {10, 36, 10, 5, 9, 10, 10, 10}) +
        parts);

  // Totals.
  html += "<h2 style=\"font-size: 12pt\">Totals</h2>";
  QString totals = Row({"", "Hours", "Amount"}, 1, "th", rule, {60, 20, 20});
  for (size_t op = 0; op < kOperationNames.size(); ++op)
    totals += Row(
        {QString(kOperationNames[op]).toHtmlEscaped(), Money(t.hours[op]), Money(t.amounts[op])},
        1);
  if (t.reportOnlyHours != 0)
    totals += Row({"Report only (not charged)", Money(t.reportOnlyHours), ""}, 1);
  totals += Row(
      {"<b>Labour</b>", "<b>" + Money(t.Hours()) + "</b>", "<b>" + Money(t.Amount()) + "</b>"}, 1);
  totals += Row({"Parts at cost", "", Money(t.cost)}, 1);
  totals += Row({"Parts with markup", "", Money(t.sell)}, 1);
  totals += Row({"Parts margin", "", Money(t.Margin())}, 1);
  totals += Row({"<b>Quote total</b>", "", "<b>" + Money(t.Total()) + "</b>"}, 1, "td",
                "border-top: 1px solid #888");
  html += Table(totals, 60);
  return html + "</body></html>";
}

void PrintQuoteDocument(QPrinter& printer, const QString& document) {
  // The document keeps a margin of 2 cm round its text, with the page
  // number in the bottom one: the paper's margins are its own.
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  QTextDocument text;
  text.setHtml(document);
  text.print(&printer);
}

bool ExportQuotePdf(const data::QuoteHeader& header, const StoredQuote& quote, const QString& path,
                    QString* why) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setDocName("Quote " + QString::fromStdString(header.qtnno));
  printer.setCreator("Belvane Quote");
  PrintQuoteDocument(printer, QuoteDocument(header, quote));
  const QFileInfo written(path);
  if (printer.printerState() == QPrinter::Error || !written.exists() || written.size() == 0) {
    if (why) *why = "the file " + path + " could not be written";
    return false;
  }
  return true;
}

} // namespace belvane::quote
