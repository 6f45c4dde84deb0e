#pragma once
// What Belvane Quote's windows and dialogs build alike: a read-only table of
// whole rows, its cells, a bold heading, a saved time as the estimator reads
// it.

#include "quotes/quote_store.hpp"

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <string>

class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

namespace belvane::quote {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// "2026-12-08 09:14:03", in the computer's time zone.
QString TimeText(data::Clock::time_point t);
// A quote line as a column titled "Line" shows it: "L010 "BONNET" (paint)".
QString LineText(const std::string& line);

// A table of whole rows the estimator reads and picks from, never edits.
QTableWidget* MakeTable(const QStringList& titles, QWidget* parent);
// A cell of such a table; a number sits on the right.
QTableWidgetItem* Cell(const QString& text, bool number = false);
QLabel* Heading(const QString& text, QWidget* parent);

// A column of controls that takes the width it is given and scrolls up and
// down only where it is too short for them: each control, a wrapped text
// on as many lines as it takes at that width, at least as tall as it must
// be, extra height shared as its layout shares it.
class FittedColumn : public QScrollArea {
public:
  explicit FittedColumn(QWidget* parent);
  // Lays the column out again at the room it has now.
  void Fit();

protected:
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Gives the keys back to `window`, to the control that had them, once a
// modal window opened over it closes: a desktop without a window manager
// gives the window no focus back by itself.
class KeysBack {
public:
  explicit KeysBack(QWidget* window);
  ~KeysBack();
  KeysBack(const KeysBack&) = delete;
  KeysBack& operator=(const KeysBack&) = delete;

private:
  QPointer<QWidget> window_;
  QPointer<QWidget> focused_;
};

} // namespace belvane::quote
