#pragma once
// Readying a form's window before it is first shown. A runtime that shows
// windows installs a preparer for its thread; PrepareWindow hands it a
// loaded form while that runtime is the thread's, and the runtime makes the
// form's window, hidden, once its message loop is idle, so that what the
// window loads (a web page) is under way by the time the form is shown.
// Headless there is no preparer and nothing is done.

#include <functional>

// Exported: the desktop runtime's library installs its preparer.
#pragma GCC visibility push(default)

namespace belvane::forms {

class Form;
class Runtime;

using WindowPreparer = std::function<void(Form&)>;

// Installs `preparer` for the calling thread, used while `owner` is the
// thread's runtime. An empty preparer removes the owner's (a runtime going
// away removes its own; another's stays).
void SetWindowPreparer(const Runtime* owner, WindowPreparer preparer);

// True when the thread's runtime readies windows ahead.
bool PreparesWindows();

// Hands a loaded form to the thread's preparer, if any.
void PrepareWindow(Form& form);

} // namespace belvane::forms

#pragma GCC visibility pop
