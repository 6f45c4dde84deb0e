// The widgets Belvane Quote's windows share (quote_widgets.hpp).
#include "quote_widgets.hpp"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <string_view>

namespace belvane::quote {

QString TimeText(data::Clock::time_point t) {
  // QDateTime counts milliseconds since the epoch, so anything finer than a millisecond is
  // dropped; fromMSecsSinceEpoch gives local time.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(ms.count()).toString("yyyy-MM-dd HH:mm:ss");
}

QString LineText(const std::string& line) {
  constexpr std::string_view kPrefix = "Quote item ";
  const std::string_view text(line);
  // The prefix is removed only at the very start: "Quote item L010" becomes "L010", and any other
  // text is returned as it is.
  return Q(std::string(text.starts_with(kPrefix) ? text.substr(kPrefix.size()) : text));
}

QTableWidget* MakeTable(const QStringList& titles, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  table->setHorizontalHeaderLabels(titles);
  table->verticalHeader()->hide();
  // Rows are fixed at the font height plus 8 pixels (set below), so every row has the same height,
  // and callers can size a table from defaultSectionSize.
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setAlternatingRowColors(true);
  table->horizontalHeader()->setHighlightSections(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
  return table;
}

QTableWidgetItem* Cell(const QString& text, bool number) {
  auto* item = new QTableWidgetItem(text);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

FittedColumn::FittedColumn(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void FittedColumn::Fit() {
  QWidget* inner = widget();
  if (!inner || !inner->layout()) return;
  const int width = viewport()->width();
  // A layout without height-for-width answers -1 here; in that case the inner widget's minimum
  // size hint gives the height instead.
  const int wrapped = inner->layout()->minimumHeightForWidth(width);
  const int least = wrapped > 0 ? wrapped : inner->minimumSizeHint().height();
  // The inner widget is at least as tall as the viewport, so spare height goes to its layout; when
  // it is taller, the area scrolls vertically.
  const QSize size(width, std::max(viewport()->height(), least));
  // Resizing only on a real change keeps Fit from starting another round of resize events for
  // nothing.
  if (inner->size() != size) inner->resize(size);
}

bool FittedColumn::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) Fit();
  return QScrollArea::viewportEvent(event);
}

bool FittedColumn::eventFilter(QObject* watched, QEvent* event) {
  // A text changed and takes more or fewer lines.
  if (watched == widget() && event->type() == QEvent::LayoutRequest)
    QTimer::singleShot(0, this, [this] { Fit(); });
  return QScrollArea::eventFilter(watched, event);
}

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// The focused control is captured now, while the window still has it, before the modal window
// opens; KeysBack is meant to live on the stack around that window's exec.
KeysBack::KeysBack(QWidget* window) : window_(window), focused_(QApplication::focusWidget()) {}

KeysBack::~KeysBack() {
  // The window is gone (its QPointer is null) or hidden: there is nothing to give the keys back
  // to.
  if (!window_ || !window_->isVisible()) return;
  // Captures the QPointers by value, so the delayed call below still works after this KeysBack has
  // been destroyed.
  const auto back = [window = window_, focused = focused_] {
    window->activateWindow();
    // The control gets focus back only if it still exists and still belongs to the same window.
    if (focused && focused->window() == window) focused->setFocus();
  };
  back();
  // Once more when the closed window's events are in (the X server refuses
  // a focus asked for before its own focus change), unless a window has the
  // keys by then.
  QTimer::singleShot(50, window_, [window = window_, back] {
    // The timer's context is the window, so the call is dropped if the window has been destroyed
    // within the 50 ms.
    if (window->isVisible() && !QApplication::activeWindow() && !QApplication::activeModalWidget())
      back();
  });
}

} // namespace belvane::quote
