// Label, CommandButton, CheckBox, OptionButton and Frame.
#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/keys.hpp"
#include "text/error.hpp"

namespace belvane::forms {

namespace {
// Accepts 0 to 2 (kLeftJustify to kCenter); 3 or -1 throws before the field or the view changes.
void CheckJustify(int alignment) {
  if (alignment < kLeftJustify || alignment > kCenter)
    throw Error(grid::kInvalidPropertyValue, "Invalid property value");
}
} // namespace

// ---- Label ----

Label::Label(Form& form, std::string name, int index)
    : ControlOf(form, std::move(name), index, ControlKind::Label) {
  SetDefaultSize(1215, 255);
  SetDefaultColors(grid::kButtonFace, grid::kBlack);
}

void Label::Caption(std::string caption) {
  caption_ = std::move(caption);
  // Setters notify the view even when the new value equals the old one.
  NotifyProperty(grid::Property::Caption);
}

void Label::Alignment(int alignment) {
  CheckJustify(alignment);
  alignment_ = alignment;
  NotifyProperty(grid::Property::Alignment);
}

// Fields are reset before ResetCommon and the notifications, so the view reads the final state.
void Label::ResetState() {
  caption_.clear();
  alignment_ = kLeftJustify;
  ResetCommon();
  NotifyProperty(grid::Property::Caption);
  NotifyProperty(grid::Property::Alignment);
}

// ---- SpaceClicked ----

void SpaceClicked::DefaultKeyDown(int keyCode, int) {
  // Remembers a Space pressed on this control; a Space pressed elsewhere and released here never
  // clicks.
  if (keyCode == keys::kSpace) spaceDown_ = true;
}

void SpaceClicked::DefaultKeyUp(int keyCode, int) {
  if (keyCode == keys::kSpace && spaceDown_) {
    // Cleared before the click, so one press gives one click.
    spaceDown_ = false;
    UserClick();
  }
}

// ---- CommandButton ----

CommandButton::CommandButton(Form& form, std::string name, int index)
    : SpaceClicked(form, std::move(name), index, ControlKind::CommandButton) {
  SetDefaultSize(1215, 375);
  SetDefaultColors(grid::kButtonFace, grid::kBlack);
}

void CommandButton::Caption(std::string caption) {
  caption_ = std::move(caption);
  NotifyProperty(grid::Property::Caption);
}

void CommandButton::Picture(std::string name) {
  picture_ = std::move(name);
  NotifyProperty(grid::Property::Picture);
}

void CommandButton::ResetState() {
  caption_.clear();
  picture_.clear();
  NotifyProperty(grid::Property::Picture);
  ForgetSpace();
  ResetCommon();
  NotifyProperty(grid::Property::Caption);
}

// A button is pressed by Space (on release) and by Enter.
void CommandButton::DefaultKeyPress(int keyAscii) {
  // Enter clicks at KeyPress, while Space clicks at KeyUp through SpaceClicked.
  if (keyAscii == keys::kEnter) UserClick();
}

// ---- CheckBox ----

CheckBox::CheckBox(Form& form, std::string name, int index)
    : SpaceClicked(form, std::move(name), index, ControlKind::CheckBox) {
  SetDefaultSize(1215, 255);
  SetDefaultColors(grid::kButtonFace, grid::kBlack);
}

void CheckBox::Caption(std::string caption) {
  caption_ = std::move(caption);
  NotifyProperty(grid::Property::Caption);
}

void CheckBox::Value(int value) {
  if (value < kUnchecked || value > kGrayed)
    throw Error(grid::kInvalidPropertyValue, "Invalid property value");
  // The range is checked first. An unchanged value returns before the notification and Click, so
  // setting kChecked twice raises Click once.
  if (value == value_) return;
  value_ = value;
  NotifyProperty(grid::Property::Value);
  RaiseClick();
}

void CheckBox::ResetState() {
  caption_.clear();
  value_ = kUnchecked;
  ForgetSpace();
  ResetCommon();
  NotifyProperty(grid::Property::Caption);
  NotifyProperty(grid::Property::Value);
}

// Only kChecked turns off: an unchecked or grayed box becomes kChecked, and Value raises Click.
void CheckBox::UserClick() { Value(value_ == kChecked ? kUnchecked : kChecked); }

// ---- OptionButton ----

OptionButton::OptionButton(Form& form, std::string name, int index)
    : SpaceClicked(form, std::move(name), index, ControlKind::OptionButton) {
  SetDefaultSize(1215, 255);
  SetDefaultColors(grid::kButtonFace, grid::kBlack);
}

void OptionButton::Caption(std::string caption) {
  caption_ = std::move(caption);
  NotifyProperty(grid::Property::Caption);
}

void OptionButton::Value(bool value) {
  if (value == value_) return;
  if (value) {
    // The group is every other OptionButton with the same Container, where nullptr means the form
    // itself. Those turned off get a notification but no Click.
    for (Control* c : Parent().Controls()) {
      if (c == this || c->Kind() != ControlKind::OptionButton || c->Container() != Container())
        continue;
      auto* other = static_cast<OptionButton*>(c);
      if (other->value_) {
        other->value_ = false;
        other->NotifyProperty(grid::Property::Value);
      }
    }
  }
  value_ = value;
  NotifyProperty(grid::Property::Value);
  // Only turning on raises Click; Value(false) just clears the button.
  if (value_) RaiseClick();
}

// A reset turns the button off without touching the rest of its group and without Click.
void OptionButton::ResetState() {
  caption_.clear();
  value_ = false;
  ForgetSpace();
  ResetCommon();
  NotifyProperty(grid::Property::Caption);
  NotifyProperty(grid::Property::Value);
}

// Clicking the option that is on already still clicks it.
void OptionButton::UserClick() {
  // Turning on goes through Value, which raises Click itself.
  if (value_)
    RaiseClick();
  else
    Value(true);
}

// ---- Frame ----

Frame::Frame(Form& form, std::string name, int index)
    : ControlOf(form, std::move(name), index, ControlKind::Frame) {
  SetDefaultSize(2415, 1335);
  SetDefaultColors(grid::kButtonFace, grid::kBlack);
}

void Frame::Caption(std::string caption) {
  caption_ = std::move(caption);
  NotifyProperty(grid::Property::Caption);
}

void Frame::ResetState() {
  caption_.clear();
  ResetCommon();
  NotifyProperty(grid::Property::Caption);
}

// Defined out of line for ControlArray::Checked, which calls it for an index below 0 or at least
// N, such as 3 in a three-control array; it throws the subscript error with its message.
void ThrowSubscriptOutOfRange() { throw Error(err::kSubscript, "Subscript out of range"); }

} // namespace belvane::forms
