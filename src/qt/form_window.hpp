#pragma once
// FormWindow: the Qt window of one form. It builds a view for each of the
// form's controls (frames first, as the parents of what they hold), stacks
// siblings by their z-order, follows the form's caption, size, font and
// visibility, forwards keys to the forms runtime, and turns the window's
// close box into the form's. The form decides when the window shows and
// hides: a modal session runs an event loop until the form is hidden.

#include "grid/observable.hpp"
#include "qt/scale.hpp"

#include <QDialog>
#include <QLabel>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QEventLoop;
class QKeyEvent;
class QResizeEvent;

namespace belvane::forms {
class Control;
class Form;
} // namespace belvane::forms

namespace belvane::qt {

class ControlView;
class FormWindow;

// What a window asks of the runtime that made it. The window knows the
// runtime only through this, so the runtime may know the window whole.
class WindowOwner {
public:
  // The text added to every caption ("Q1004 2019 Ford Ranger"); empty for none.
  virtual const std::string& CaptionContext() const = 0;
  // The file sizable windows keep their size and place in; empty for none.
  virtual const std::string& WindowPlacesFile() const = 0;
  // The window's form has gone, and the window goes with it.
  virtual void WindowGone(const FormWindow& window) = 0;

protected:
  ~WindowOwner() = default;
};

class FormWindow : public QDialog, public grid::ModelObserver {
  Q_OBJECT
public:
  FormWindow(WindowOwner& owner, forms::Form& form, const Scale& scale);
  ~FormWindow() override;

  forms::Form* Form() const noexcept { return form_; }
  const Scale& GetScale() const noexcept { return scale_; }
  // How much smaller than the runtime's scale the window draws: 1, or less
  // for a window of fixed size shrunk to fit a small screen (FittingScale).
  // Fonts given in points and pages shrink by as much.
  double Zoom() const noexcept {
    return static_cast<double>(scale_.RowPixels()) / nominal_.RowPixels();
  }

  // Shows the window modeless, in front, and waits (briefly) until the
  // window system shows it so it can paint before the caller goes on.
  void ShowModeless();
  // Shows the window application-modal and returns when the form is hidden
  // (or the application quits). `shown` runs once inside the loop.
  void RunModal(const std::function<void()>& shown);

  ControlView* ViewOf(const forms::Control& control) const;
  QWidget* WidgetOf(const forms::Control& control) const;
  // The widget a control's widget belongs in: its frame's, or the window.
  QWidget* ContainerWidget(const forms::Control& control) const;
  // Stacks the sibling widgets by the z-order of their models.
  void Restack();
  // Gives every control's widget the name a screen reader reads for it
  // (accessible_names.hpp), again whenever a caption or tool tip changes.
  void NameControls();
  // The same for one control, after a change that names no other (its
  // place, its showing, its own caption or tool tip).
  void NameControl(const forms::Control& control);
  // Takes the keyboard focus off every control widget (onto the window),
  // as a focused widget is about to be hidden or disabled: Qt would
  // otherwise pass the focus on as if Tab had been pressed.
  void ParkFocus();
  // Gives the Qt focus to the widget of the form's focused control.
  void FollowFocus();
  // A key from any widget of the window: to the forms runtime. Returns
  // whether it was taken.
  bool ForwardKey(QKeyEvent* event);

  void PropertyChanged(grid::Property property) override;
  void RepaintRequested() override;
  void ModelDestroyed() override;

protected:
  void closeEvent(QCloseEvent* event) override;
  // A sizable form takes the window's new client area (less the totals
  // strip) and lays itself out for it.
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void reject() override {}
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  ControlView* MakeView(forms::Control& control);
  // The scale a window of fixed size takes to fit whole, with its frame, in
  // the room of its screen: the runtime's scale where it fits, else the
  // largest that fits, down to two thirds of it (what stays readable). A
  // sizable window takes the runtime's scale: it is resized, not shrunk.
  Scale FittingScale() const;
  // Takes the fitting scale, and lays every view out again when it changed.
  void FitScale();
  // The model's size or place changed.
  void ApplyGeometry();
  // The window's size from the form's client area and the totals strip.
  void SizeToForm();
  int StripHeight() const;
  // Gives the form the window's client area (the user resized it); with
  // `again`, lays the form out even when its size has not changed.
  void TakeWindowSize(bool again = false);
  // After a sizable window is shown: maximised again when it was to open
  // so, laid out for the size it has and painted whole (nothing of an
  // earlier session's drawing stays).
  void SettleShownSize();
  void ApplyFont();
  void Place();
  // Moves the window inside the room of its screen, its top left corner
  // first where it is larger.
  void KeepOnScreen();
  // The remembered size and place of a sizable window, in the runtime's
  // places file; false when there is none.
  bool RestorePlace();
  void RememberPlace();
  bool Clipboard(QKeyEvent* event);
  void TypeText(const QString& text);
  void FormHidden();

  // The running totals under the window, for forms that have them: asked
  // again (once per turn of the event loop) whenever one of its grids
  // changes.
  class TotalsWatcher;
  void RefreshTotals();
  void ShowCaption(); // the form's caption and the runtime's context
  QLabel* totals_ = nullptr;
  std::unique_ptr<TotalsWatcher> totalsWatcher_;
  bool totalsPending_ = false;

  WindowOwner& owner_;
  forms::Form* form_;
  Scale scale_;
  Scale nominal_; // the runtime's
  std::map<const forms::Control*, ControlView*> views_;
  QEventLoop* loop_ = nullptr;
  bool placed_ = false;
  // A sizable window never gets smaller than the size code gave its form.
  QSize minimum_;
  bool resizing_ = false;       // the form is taking the window's size
  bool maximiseOnShow_ = false; // opened maximised: maximised once shown
};

} // namespace belvane::qt
