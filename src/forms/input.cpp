/*
 * Routes user keys, clicks, scrolls, the close box and resizing to the forms and their controls,
 * in the event order that input.hpp sets out. Each entry point first checks that the form or
 * control accepts input, runs the user's handler, then checks again before the default handling,
 * because a handler may hide, disable or unload what it runs on. Every handler runs inside Step or
 * FormStep, which hand an error to the runtime's UnhandledError with a place such as
 * "Grid(2)_KeyDown", so the remaining steps still run. Two thread-local values pair a mouse
 * release with its press to decide whether it is a Click.
 */
#include "forms/input.hpp"

#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/keys.hpp"
#include "forms/runtime.hpp"
#include "forms/windows.hpp"
#include "text/error.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace belvane::forms {

namespace {

// The control a mouse button went down on, to pair the release with it.
thread_local const Control* pressedControl = nullptr;
// Every MouseUp sets this back to 0, matched or not, so one press pairs with at most one release.
thread_local int pressedButton = 0;

// Gives "Name_Event" for an unindexed control and "Name(3)_Event" for index 3.
std::string Where(const Control& control, const char* event) {
  std::string where = control.Name();
  if (control.Index() >= 0) where += "(" + std::to_string(control.Index()) + ")";
  return where + "_" + event;
}

// Runs one step of user input. An error ends the step, not the input.
template <class F> void Step(const Control& control, const char* event, F&& step) {
  // Error is caught first so that its own number and description reach the runtime; any other
  // std::exception is reported with number 0 and its what() text.
  try {
    step();
  } catch (const Error& e) {
    CurrentRuntime().UnhandledError(Where(control, event), e.Number(), e.Description());
  } catch (const std::exception& e) {
    CurrentRuntime().UnhandledError(Where(control, event), 0, e.what());
  }
}

// The same for a step the form itself takes (its key preview, close box,
// resizing).
template <class F> void FormStep(const Form& form, const char* event, F&& step) {
  try {
    step();
  } catch (const Error& e) {
    CurrentRuntime().UnhandledError(form.Name() + "_" + event, e.Number(), e.Description());
  } catch (const std::exception& e) {
    CurrentRuntime().UnhandledError(form.Name() + "_" + event, 0, e.what());
  }
}

} // namespace

// A modal form outranks every modeless one; among each kind the last in the list wins, and with no
// form shown the result is nullptr.
Form* Input::ActiveForm() {
  const auto& windows = detail::Windows();
  if (!windows.modal.empty()) return windows.modal.back();
  return windows.shown.empty() ? nullptr : windows.shown.back();
}

bool Input::Accepts(const Control& control) {
  return control.Parent().AcceptsInput() && control.IsShown() && control.IsEnabled();
}

bool Input::KeyDown(int keyCode, int shift, char32_t character) {
  Form* form = ActiveForm();
  if (!form || !form->AcceptsInput()) return false;
  const Control* focused = form->ActiveControl();
  // Only an unshifted Tab goes to a focused control that takes Tab itself; Shift+Tab still moves
  // the focus backward.
  const bool tabToControl = keyCode == keys::kTab && shift == 0 && focused && focused->TakesTab();
  // Ctrl+Tab and Alt+Tab do not move the focus; they fall through to the access-key and control
  // paths.
  if (keyCode == keys::kTab && (shift & (kCtrlMask | kAltMask)) == 0 && !tabToControl) {
    try {
      form->TabFocus((shift & kShiftMask) != 0);
    } catch (const Error& e) {
      CurrentRuntime().UnhandledError(form->Name() + "_Tab", e.Number(), e.Description());
    }
    // The Tab counts as handled even when TabFocus raised an error.
    return true;
  }
  // An access key is looked for before the key preview and the focused control see the key; an Alt
  // key that matches no control falls through.
  if ((shift & kAltMask) != 0 && (shift & kCtrlMask) == 0 && AccessKeyDown(*form, keyCode))
    return true;
  // A copy, so that the preview and the control's handler can set it to 0 and end the key there.
  int code = keyCode;
  if (form->KeyPreview()) {
    FormStep(*form, "KeyDown", [&] { form->Form_KeyDown(code, shift); });
    if (code == 0) return true;
  }
  // The active control is read again because Form_KeyDown may have moved the focus.
  Control* target = form->ActiveControl();
  if (!target || !Accepts(*target)) return false;
  Step(*target, "KeyDown", [&] {
    if (target->OnKeyDown) target->OnKeyDown(code, shift);
  });
  if (code == 0) return true; // consumed by the handler
  // Checked again because OnKeyDown may have hidden or disabled the target.
  if (Accepts(*target)) Step(*target, "KeyDown", [&] { target->DefaultKeyDown(code, shift); });
  // A key that makes no character ends after the default key handling.
  if (character == 0 || !Accepts(*target)) return true;
  int ascii = static_cast<int>(character);
  Step(*target, "KeyPress", [&] {
    if (target->OnKeyPress) target->OnKeyPress(ascii);
  });
  if (ascii != 0 && Accepts(*target))
    Step(*target, "KeyPress", [&] { target->DefaultKeyPress(ascii); });
  return true;
}

// The control of the form whose access key this is, shown and enabled.
// Works it as the key says and returns true; false when no control has
// that key.
bool Input::AccessKeyDown(Form& form, int keyCode) {
  // Key codes of 0 or below never match an access key.
  if (keyCode <= 0) return false;
  const auto key = static_cast<char32_t>(keyCode);
  Control* owner = nullptr;
  // The first control in declaration order that is shown, enabled and has this key wins.
  for (Control* c : form.Controls())
    if (c->AccessKey() == key && c->IsShown() && c->IsEnabled()) {
      owner = c;
      break;
    }
  if (!owner) return false;
  const ControlKind kind = owner->Kind();
  if (kind == ControlKind::Label || kind == ControlKind::Frame) {
    // The control it names: the next in the tab order that takes the focus.
    std::vector<Control*> order = form.Controls();
    // stable_sort keeps declaration order among controls with the same TabIndex.
    std::stable_sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
      return a->TabIndex() < b->TabIndex();
    });
    auto it = std::find(order.begin(), order.end(), owner);
    // The scan starts after the label or frame. When no later control takes the focus, the key is
    // still reported as handled.
    for (++it; it != order.end(); ++it) {
      Control* next = *it;
      if (!next->TabStop() || !next->CanTakeFocus()) continue;
      // A control shown over it in the same place (a list of results laid
      // over the list it stands for) is the one the user sees.
      const auto& place = next->Model();
      // Because next is replaced as the scan goes, each later candidate is compared with the
      // newest replacement, not with the first pick.
      for (Control* c : order)
        if (c != next && c->Container() == next->Container() && c->TabStop() && c->CanTakeFocus() &&
            c->Model().Left() == place.Left() && c->Model().Top() == place.Top() &&
            c->Model().Width() == place.Width() && c->Model().Height() == place.Height() &&
            c->Model().ZOrderKey() > next->Model().ZOrderKey())
          next = c;
      Step(*next, "GotFocus", [&] { form.MoveFocus(next); });
      // TabbedInto runs only when the focus actually landed, since a GotFocus handler may move it
      // elsewhere.
      if (form.ActiveControl() == next) Step(*next, "GotFocus", [&] { next->TabbedInto(); });
      break;
    }
    return true;
  }
  // Any other kind takes the focus if it can, then gets UserClick, unless the focus change left it
  // refusing input.
  if (owner->CanTakeFocus() && !owner->HasFocus())
    Step(*owner, "GotFocus", [&] { form.MoveFocus(owner); });
  if (Accepts(*owner)) Step(*owner, "Click", [&] { owner->UserClick(); });
  return true;
}

bool Input::KeyUp(int keyCode, int shift) {
  Form* form = ActiveForm();
  if (!form || !form->AcceptsInput()) return false;
  Control* target = form->ActiveControl();
  // KeyUp goes to whichever control holds the focus at release, not to the one that got the
  // KeyDown.
  if (!target || !Accepts(*target)) return false;
  int code = keyCode;
  Step(*target, "KeyUp", [&] {
    if (target->OnKeyUp) target->OnKeyUp(code, shift);
  });
  if (code != 0 && Accepts(*target))
    Step(*target, "KeyUp", [&] { target->DefaultKeyUp(code, shift); });
  return true;
}

bool Input::MouseDown(Control& control, int button, int shift, int x, int y) {
  if (!Accepts(control)) return false;
  // Called before any handler runs, so that a grid's MouseRow and MouseCol describe this point
  // when OnMouseDown and DefaultMouseDown read them.
  control.PointerAt(x, y);
  Step(control, "MouseDown", [&] {
    if (control.OnMouseDown) control.OnMouseDown(button, shift, x, y);
  });
  // Only the left button moves the focus.
  if (button == kLeftButton && Accepts(control) && control.CanTakeFocus() && !control.HasFocus())
    Step(control, "GotFocus", [&] { control.Parent().MoveFocus(&control); });
  if (Accepts(control))
    Step(control, "MouseDown", [&] { control.DefaultMouseDown(button, shift, x, y); });
  // The press is recorded whenever the first check passed, even if a handler has since hidden or
  // disabled the control.
  pressedControl = &control;
  pressedButton = button;
  return true;
}

bool Input::MouseUp(Control& control, int button, int shift, int x, int y) {
  // Decided before the pairing is cleared and before the accept check, so a refused release still
  // drops the recorded press.
  const bool click = pressedControl == &control && pressedButton == button && button == kLeftButton;
  pressedControl = nullptr;
  pressedButton = 0;
  if (!Accepts(control)) return false;
  control.PointerAt(x, y);
  // Click runs before MouseUp.
  if (click) Step(control, "Click", [&] { control.UserClick(); });
  if (Accepts(control))
    Step(control, "MouseUp", [&] {
      if (control.OnMouseUp) control.OnMouseUp(button, shift, x, y);
    });
  return true;
}

bool Input::DoubleClick(Control& control, int button, int /*shift*/, int x, int y) {
  // Only DblClick is raised here. The Click of the first press comes from that press's own
  // MouseDown and MouseUp.
  if (!Accepts(control) || button != kLeftButton) return false;
  control.PointerAt(x, y);
  Step(control, "DblClick", [&] {
    if (control.OnDblClick) control.OnDblClick();
  });
  return true;
}

bool Input::Scroll(FlexGrid& grid, int topRow, int leftCol) {
  if (!Accepts(grid)) return false;
  Step(grid, "Scroll", [&] { grid.ScrollTo(topRow, leftCol); });
  return true;
}

bool Input::ScrollIntoView(FlexGrid& grid, int row, int col) {
  if (!Accepts(grid)) return false;
  Step(grid, "Scroll", [&] { grid.EnsureVisible(row, col); });
  return true;
}

bool Input::CloseBox(Form& form) {
  if (!form.AcceptsInput()) return false;
  // A hook that cancels makes Close return false; the call still returns true and the form stays.
  FormStep(form, "Unload", [&] { form.Close(kFormControlMenu); });
  return true;
}

bool Input::Resize(Form& form, int scaleWidth, int scaleHeight) {
  if (!form.Loaded() || !form.Sizable()) return false;
  // Negative sizes become 0. state_ is written directly, so the frame sizes do not take part.
  form.state_.clientWidth = std::max(0, scaleWidth);
  form.state_.clientHeight = std::max(0, scaleHeight);
  // The views hear of the new geometry before Form_Resize lays the controls out.
  form.NotifyProperty(grid::Property::Geometry);
  FormStep(form, "Resize", [&] { form.Form_Resize(); });
  return true;
}

} // namespace belvane::forms
