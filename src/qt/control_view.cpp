/*
 * Binds one Qt widget to one control model and holds the conversions the views share: colours,
 * fonts, UTF-8 text, access-key captions and handler names. The constructor registers the view as
 * the model's observer and filters the widget's events. Model changes then arrive through
 * PropertyChanged, which applies the common properties and hands each one to the kind-specific
 * Sync. Keys go to the FormWindow, and mouse buttons go to forms::Input in twips. ModelDestroyed
 * clears the control and model pointers, so every entry point that checks Alive returns without
 * touching them.
 */
#include "qt/control_view.hpp"

#include "forms/controls.hpp"
#include "forms/input.hpp"
#include "forms/runtime.hpp"
#include "qt/form_window.hpp"
#include "qt/keymap.hpp"
#include "text/error.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace belvane::qt {

// ---- conversions ----

QColor ToQColor(std::uint32_t color) {
  // The high bit marks a system colour, and only its low byte selects the palette entry; any index
  // not listed falls to the button colour.
  if (color & 0x80000000u) {
    // A system colour: the index of the desktop's colour table.
    const QPalette palette = QGuiApplication::palette();
    switch (color & 0xFFu) {
    case 5: // window background
      return palette.color(QPalette::Base);
    case 8:  // window text
    case 18: // button text
      return palette.color(QPalette::Text);
    case 13: // highlight
      return palette.color(QPalette::Highlight);
    case 14: // highlighted text
      return palette.color(QPalette::HighlightedText);
    case 17: // grey text
      return palette.color(QPalette::Disabled, QPalette::Text);
    default: // 15 button face and the rest
      return palette.color(QPalette::Button);
    }
  }
  // Red is the low byte, then green, then blue: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

QFont ToQFont(const std::string& name, double points, bool bold, bool italic) {
  QFont font(QString::fromStdString(name));
  // A size of zero or less keeps the font's default size.
  if (points > 0) font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QString ToQString(std::string_view utf8) {
  // The length is passed explicitly because a string_view need not be null-terminated.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

QString WithoutAccessKeys(const std::string& caption) {
  QString out;
  const QString text = ToQString(caption);
  // "R&&R &Front" becomes "R&R Front", and a lone "&" at the end is dropped.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

QString WithAccessKey(const std::string& caption, char32_t key) {
  const QString plain = WithoutAccessKeys(caption);
  QString escaped = plain;
  // Literal ampersands are doubled first so that Qt shows them rather than taking them as marks.
  escaped.replace(u'&', QStringLiteral("&&"));
  if (key == 0) return escaped;
  const QString letter = QString(QChar(static_cast<char16_t>(key)));
  const qsizetype at = plain.indexOf(letter, 0, Qt::CaseInsensitive);
  if (at < 0) return escaped;
  // Each "&" before the letter became two.
  const qsizetype before = plain.left(at).count(u'&');
  // For "R&&R Bar" with key 'B': plain is "R&R Bar", 'B' is at 4, one "&" precedes it, so the mark
  // goes in at 5 and gives "R&&R &Bar".
  escaped.insert(at + before, u'&');
  return escaped;
}

std::string ControlName(const forms::Control& control) {
  std::string name = control.Name();
  // An index of zero or more marks a member of a control array.
  if (control.Index() >= 0) name += "(" + std::to_string(control.Index()) + ")";
  return name;
}

// An Error reports its own number; any other std::exception reports number 0 with its what() text.
void RunHandler(const std::string& where, const std::function<void()>& code) {
  try {
    code();
  } catch (const Error& e) {
    forms::CurrentRuntime().UnhandledError(where, e.Number(), e.Description());
  } catch (const std::exception& e) {
    forms::CurrentRuntime().UnhandledError(where, 0, e.what());
  }
}

// ---- ControlView ----

ControlView::ControlView(FormWindow& window, forms::Control& control, QWidget* widget)
    : QObject(widget), window_(window), control_(&control), model_(&control.Model()),
      widget_(widget) {
  widget->setObjectName(QString::fromStdString(ControlName(control)));
  // The widget never takes focus from Qt's own tab or click handling; focus is set only where
  // FollowFocus mirrors the form's active control.
  widget->setFocusPolicy(Qt::NoFocus);
  widget->setContextMenuPolicy(Qt::NoContextMenu);
  widget->setAcceptDrops(false);
  Watch(widget);
  // The destructor unregisters only while the model still exists, because ModelDestroyed clears
  // model_ first.
  model_->AddObserver(this);
}

ControlView::~ControlView() {
  if (model_) model_->RemoveObserver(this);
}

// The control is going with its form; the window goes next and takes the
// widget with it. Nothing is done to the widget here: it must not raise Qt
// events while the model is half destroyed.
void ControlView::ModelDestroyed() {
  control_ = nullptr;
  model_ = nullptr;
}

const Scale& ControlView::GetScale() const { return window_.GetScale(); }

void ControlView::Watch(QWidget* part) {
  part->installEventFilter(this);
  part->setContextMenuPolicy(Qt::NoContextMenu);
}

int ControlView::WindowLeft() const {
  int left = model_->Left();
  // Each enclosing frame's offset is added, so a control at 240 inside a frame at 120 sits at 360
  // in the window.
  for (const forms::Frame* f = control_->Container(); f; f = f->Container())
    left += f->Left();
  return left;
}

int ControlView::WindowTop() const {
  int top = model_->Top();
  for (const forms::Frame* f = control_->Container(); f; f = f->Container())
    top += f->Top();
  return top;
}

void ControlView::Reparent() {
  if (!Alive() || !widget_) return;
  QWidget* parent = window_.ContainerWidget(*control_);
  if (widget_->parentWidget() != parent) {
    const bool visible = model_->Visible();
    // Qt hides a widget whose parent changes, so the model's visibility is restored right after.
    widget_->setParent(parent);
    widget_->setVisible(visible);
  }
}

void ControlView::SyncAll() {
  if (!Alive() || !widget_) return;
  ApplyGeometry();
  ApplyFont();
  ApplyColors();
  ApplyToolTip();
  ApplyEnabled();
  ApplyVisible();
}

void ControlView::ApplyGeometry() {
  Reparent();
  const int left = WindowLeft();
  const int top = WindowTop();
  // The origin is the sum of the container offsets alone; in the 360 example it is 120.
  const int originX = left - model_->Left();
  const int originY = top - model_->Top();
  widget_->setGeometry(GetScale().Rect(originX, originY, model_->Left(), model_->Top(),
                                       model_->Width(), model_->Height()));
}

void ControlView::ApplyVisible() {
  const bool visible = model_->Visible();
  // Before the widget holding focus is hidden, focus is parked on the window so that Qt does not
  // pass it to some other widget.
  if (!visible && widget_->isVisible()) {
    const QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == widget_ || widget_->isAncestorOf(focused))) window_.ParkFocus();
  }
  widget_->setVisible(visible);
}

void ControlView::ApplyEnabled() {
  const bool enabled = model_->Enabled();
  if (!enabled && widget_->isEnabled()) {
    const QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == widget_ || widget_->isAncestorOf(focused))) window_.ParkFocus();
  }
  widget_->setEnabled(enabled);
}

void ControlView::ApplyFont() {
  // The model's point size is multiplied by the window's zoom.
  widget_->setFont(ToQFont(model_->FontName(), model_->FontSize() * window_.Zoom(),
                           model_->FontBold(), model_->FontItalic()));
}

void ControlView::ApplyColors() {
  // The model's fore colour for an enabled control; a disabled one keeps the
  // style's grey.
  QPalette palette = widget_->palette();
  // BackColor changes also arrive here, but the base view applies only the fore colour; subclasses
  // may override.
  const QColor fore = ToQColor(model_->ForeColor());
  for (const auto group : {QPalette::Active, QPalette::Inactive})
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(group, role, fore);
  widget_->setPalette(palette);
}

void ControlView::ApplyToolTip() { widget_->setToolTip(ToQString(model_->ToolTipText())); }

void ControlView::PropertyChanged(grid::Property property) {
  if (!Alive() || !widget_) return;
  // A control without a caption shown over a grid is named after the cell
  // it works on (accessible_names.hpp); only a label names other controls.
  const forms::ControlKind kind = control_->Kind();
  // These kinds can move onto or off a grid, which changes the cell they are named after.
  if ((property == grid::Property::Visible || property == grid::Property::Geometry) &&
      (kind == forms::ControlKind::TextBox || kind == forms::ControlKind::CommandButton ||
       kind == forms::ControlKind::ListView))
    window_.NameControl(*control_);
  switch (property) {
  case grid::Property::Visible:
    ApplyVisible();
    break;
  case grid::Property::Enabled:
    ApplyEnabled();
    break;
  case grid::Property::Geometry:
    ApplyGeometry();
    break;
  case grid::Property::ZOrder:
    window_.Restack();
    break;
  case grid::Property::ToolTipText:
    ApplyToolTip();
    // A grid's tool tip is the cell's under the pointer, never its name.
    if (kind != forms::ControlKind::FlexGrid) window_.NameControl(*control_);
    break;
  case grid::Property::Caption:
    // A label's caption can name other controls, so every control is renamed.
    if (kind == forms::ControlKind::Label)
      window_.NameControls();
    else
      window_.NameControl(*control_);
    break;
  case grid::Property::Font:
    ApplyFont();
    break;
  case grid::Property::BackColor:
  case grid::Property::ForeColor:
    ApplyColors();
    break;
  default:
    break;
  }
  // The kind-specific hook runs after the shared handling, for every property.
  Sync(property);
}

void ControlView::FocusChanged(bool /*hasFocus*/) {
  if (Alive()) window_.FollowFocus();
}

bool ControlView::eventFilter(QObject* watched, QEvent* event) {
  // Once the model is gone, events pass on to Qt untouched.
  if (!Alive()) return false;
  auto* source = qobject_cast<QWidget*>(watched);
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    // Both presses and releases go to the window, which eats them whether or not its form is the
    // active one.
    return window_.ForwardKey(static_cast<QKeyEvent*>(event));
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
    return source && Mouse(source, static_cast<QMouseEvent*>(event));
  case QEvent::ContextMenu:
  case QEvent::Drop:
  case QEvent::DragEnter:
    // Context menus and drag-and-drop are eaten, so the widget never acts on them itself.
    return true;
  default:
    return source && Other(source, event);
  }
}

bool ControlView::Mouse(QWidget* source, QMouseEvent* event) {
  ForwardMouse(source, event);
  return true;
}

QPoint ControlView::TwipsAt(QWidget* source, QPoint pixels) const {
  const QPoint p = source == widget_ ? pixels : source->mapTo(widget_, pixels);
  const Scale& scale = GetScale();
  // The point is clamped inside the control; a width of 0 gives the range 0 to 0.
  const int x = std::clamp(scale.Twips(p.x()), 0, std::max(0, model_->Width() - 1));
  const int y = std::clamp(scale.Twips(p.y()), 0, std::max(0, model_->Height() - 1));
  return {x, y};
}

bool ControlView::ForwardMouse(QWidget* source, QMouseEvent* event) {
  const int button = ButtonOf(event->button());
  // Buttons that ButtonOf maps to 0 are not forwarded, though Mouse still reports the event as
  // eaten.
  if (button == 0 || !Alive()) return false;
  const QPoint at = TwipsAt(source, event->position().toPoint());
  const int shift = ShiftOf(event->modifiers());
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    return forms::Input::MouseDown(*control_, button, shift, at.x(), at.y());
  case QEvent::MouseButtonRelease:
    return forms::Input::MouseUp(*control_, button, shift, at.x(), at.y());
  case QEvent::MouseButtonDblClick:
    return forms::Input::DoubleClick(*control_, button, shift, at.x(), at.y());
  default:
    return false;
  }
}

} // namespace belvane::qt
