#pragma once
// What a screen reader reads for each control of a form: its name, in the
// words the form shows the estimator.
//
// - A control with a caption (a button, check box, option, frame, label)
//   is named by its caption, without the access-key marks, else by its
//   tool tip (a picture button).
// - A control shown over a grid (the in-cell editor, a cell's drop-down
//   button and list) by the grid's current cell, the one it works on: the
//   heading of its column and the description of its line ("R&R, FRONT
//   BUMPER BAR").
// - Any other (a text box, a grid, a list, a browser) by the label that
//   names it on the form: the label its Alt key leads from, i.e. the label
//   just before it in the tab order; failing that, the label on its left
//   on the same line or the one just above it.
// - Failing all, by its tool tip; a grid's tool tip is the cell's under
//   the pointer, never its name; a browser by the title of its page. A
//   label without a caption has no name.

#include <QString>

#include <map>

namespace belvane::forms {
class Control;
class Form;
} // namespace belvane::forms

namespace belvane::qt {

std::map<const forms::Control*, QString> AccessibleNames(const forms::Form& form);
// The name of one control, as AccessibleNames gives it: what a change of
// that control alone (other than a label's caption) asks for.
QString AccessibleName(const forms::Form& form, const forms::Control& control);

} // namespace belvane::qt
