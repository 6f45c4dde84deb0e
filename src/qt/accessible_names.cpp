// What a screen reader reads for each control (accessible_names.hpp).
#include "qt/accessible_names.hpp"

#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "qt/control_view.hpp"

#include <QWidget>

#include <algorithm>
#include <limits>
#include <vector>

namespace belvane::qt {

namespace {

QString CaptionOf(const forms::Control& control) {
  switch (control.Kind()) {
  case forms::ControlKind::Label:
    return WithoutAccessKeys(static_cast<const forms::Label&>(control).Caption());
  case forms::ControlKind::CommandButton:
    return WithoutAccessKeys(static_cast<const forms::CommandButton&>(control).Caption());
  case forms::ControlKind::CheckBox:
    return WithoutAccessKeys(static_cast<const forms::CheckBox&>(control).Caption());
  case forms::ControlKind::OptionButton:
    return WithoutAccessKeys(static_cast<const forms::OptionButton&>(control).Caption());
  case forms::ControlKind::Frame:
    return WithoutAccessKeys(static_cast<const forms::Frame&>(control).Caption());
  default:
    return {};
  }
}

bool Names(const forms::Control& c) { return c.Kind() == forms::ControlKind::Label; }
bool Skipped(const forms::Control& c) {
  return c.Kind() == forms::ControlKind::Label || c.Kind() == forms::ControlKind::Frame;
}

// The label on the control's left on its line, else the nearest one above
// it that spans part of its width: in the same frame, the closest first.
const forms::Control* LabelBeside(const forms::Control& control,
                                  const std::vector<forms::Control*>& controls) {
  const auto& m = control.Model();
  const forms::Control* best = nullptr;
  long bestDistance = std::numeric_limits<long>::max();
  for (const forms::Control* c : controls) {
    if (!Names(*c) || c->Container() != control.Container() || CaptionOf(*c).trimmed().isEmpty())
      continue;
    const auto& l = c->Model();
    const bool sameLine = l.Top() < m.Top() + m.Height() && m.Top() < l.Top() + l.Height();
    const bool left =
        sameLine && l.Left() + l.Width() <= m.Left() + m.Width() / 2 && l.Left() < m.Left();
    const bool above = l.Top() + l.Height() <= m.Top() + m.Height() / 2 && l.Top() < m.Top() &&
                       l.Left() < m.Left() + m.Width() && m.Left() < l.Left() + l.Width();
    if (!left && !above) continue;
    // A label on the left is read before one above at the same distance.
    const long distance =
        left ? m.Left() - (l.Left() + l.Width()) : 2L * (m.Top() - (l.Top() + l.Height()));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = c;
    }
  }
  return best;
}

// The heading of the grid column a control lies over while it shows (the
// in-cell editor, the drop-down button and list of the cell it works on):
// that of the grid's current cell, with the line's description.
QString ColumnUnder(const forms::Control& control, const std::vector<forms::Control*>& controls) {
  if (!control.Model().Visible()) return {};
  const auto& m = control.Model();
  for (const forms::Control* c : controls) {
    if (c->Kind() != forms::ControlKind::FlexGrid || c->Container() != control.Container() ||
        !c->Model().Visible())
      continue;
    const auto& g = c->Model();
    if (m.Left() + m.Width() <= g.Left() || m.Top() + m.Height() <= g.Top() ||
        m.Left() >= g.Left() + g.Width() || m.Top() >= g.Top() + g.Height())
      continue;
    const auto& grid = static_cast<const forms::FlexGrid&>(*c);
    if (grid.Col() < 0 || grid.Col() >= grid.Cols() || grid.Rows() < 1) return {};
    QString heading = ToQString(grid.TextMatrix(0, grid.Col())).simplified();
    // And the line it is on, by its description, so that the name changes
    // as the editor moves from line to line.
    if (grid.Row() < 1 || grid.Row() >= grid.Rows()) return heading;
    for (int col = 0; col < grid.Cols(); ++col) {
      if (col == grid.Col() || ToQString(grid.TextMatrix(0, col))
                                   .simplified()
                                   .compare("Description", Qt::CaseInsensitive))
        continue;
      const QString line = ToQString(grid.TextMatrix(grid.Row(), col)).simplified();
      return line.isEmpty() ? heading : heading + ", " + line;
    }
    return heading;
  }
  return {};
}

// The label just before each control in the tab order, where it names it.
std::map<const forms::Control*, QString> TabLabels(const std::vector<forms::Control*>& controls) {
  std::vector<forms::Control*> order = controls;
  std::stable_sort(order.begin(), order.end(),
                   [](const forms::Control* a, const forms::Control* b) {
                     return a->TabIndex() < b->TabIndex();
                   });
  std::map<const forms::Control*, QString> names;
  QString pending;
  for (const forms::Control* c : order) {
    if (Names(*c)) {
      if (!CaptionOf(*c).trimmed().isEmpty()) pending = CaptionOf(*c).trimmed();
    } else if (!Skipped(*c)) {
      if (CaptionOf(*c).trimmed().isEmpty() && !pending.isEmpty()) names[c] = pending;
      pending.clear();
    }
  }
  return names;
}

QString NameOf(const forms::Control& c, const std::vector<forms::Control*>& controls,
               const std::map<const forms::Control*, QString>& tabLabels) {
  const bool captioned = Skipped(c) || c.Kind() == forms::ControlKind::CommandButton ||
                         c.Kind() == forms::ControlKind::CheckBox ||
                         c.Kind() == forms::ControlKind::OptionButton;
  QString name = CaptionOf(c).trimmed();
  if (name.isEmpty() && captioned) name = ToQString(c.Model().ToolTipText()).trimmed();
  if (name.isEmpty() && !Skipped(c) && c.Kind() != forms::ControlKind::FlexGrid)
    name = ColumnUnder(c, controls);
  if (name.isEmpty() && !captioned)
    if (const auto label = tabLabels.find(&c); label != tabLabels.end()) name = label->second;
  if (name.isEmpty() && !captioned)
    if (const forms::Control* label = LabelBeside(c, controls)) name = CaptionOf(*label).trimmed();
  if (name.isEmpty() && c.Kind() != forms::ControlKind::FlexGrid)
    name = ToQString(c.Model().ToolTipText()).trimmed();
  if (name.isEmpty() && c.Kind() == forms::ControlKind::WebBrowser)
    if (const forms::HtmlDocument* page = static_cast<const forms::WebBrowser&>(c).Document())
      name = ToQString(page->Title()).trimmed();
  // A caption on two lines is read as one.
  return name.simplified();
}

} // namespace

std::map<const forms::Control*, QString> AccessibleNames(const forms::Form& form) {
  const std::vector<forms::Control*>& controls = form.Controls();
  const std::map<const forms::Control*, QString> tabLabels = TabLabels(controls);
  std::map<const forms::Control*, QString> names;
  for (const forms::Control* c : controls)
    names[c] = NameOf(*c, controls, tabLabels);
  return names;
}

QString AccessibleName(const forms::Form& form, const forms::Control& control) {
  return NameOf(control, form.Controls(), TabLabels(form.Controls()));
}

} // namespace belvane::qt
