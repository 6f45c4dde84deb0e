/*
 * Connects the forms layer to Qt widgets. It creates or adopts the QApplication, keeps one
 * FormWindow per form in windows_, and runs modal and modeless forms, message boxes, the override
 * cursor and the reporting of unhandled errors. Each entry point that shows something calls Check
 * first, which requires a QApplication with widgets and the caller on its thread. A process-wide
 * registry of live runtimes lets the application's post routine take every window down before it
 * goes, and lets deferred timers confirm their runtime still exists. Scripts queued with
 * QueueModal or QueueMessageBox run, first in first out, inside the next modal session or box.
 */
#include "qt/qt_runtime.hpp"

#include "forms/control.hpp"
#include "forms/form.hpp"
#include "forms/input.hpp"
#include "forms/window_preparer.hpp"
#include "qt/control_view.hpp"
#include "qt/form_window.hpp"
#include "text/error.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace belvane::qt {

namespace {

// The source passed with every Error this file throws.
constexpr const char* kSource = "Belvane.Qt";

// Every runtime alive, so their windows can go before a host's application.
std::mutex registryLock;
// A function-local static, so the list exists whenever it is first used; every read or change
// holds registryLock.
std::vector<QtRuntime*>& Registry() {
  static std::vector<QtRuntime*> runtimes;
  return runtimes;
}

// On Linux the main thread's thread id equals the process id, so this is true only on the thread
// that started the process.
bool OnMainThread() { return gettid() == getpid(); }

// Whether the chosen platform plugin has a display to connect to. For example, "xcb" needs a
// non-empty DISPLAY, and an unset platform accepts either DISPLAY or WAYLAND_DISPLAY.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string name = platform ? platform : "";
  const auto set = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  if (name.empty()) return set("DISPLAY") || set("WAYLAND_DISPLAY");
  // rfind with position 0 tests for a prefix, so "xcb" and anything starting with it match.
  if (name.rfind("xcb", 0) == 0) return set("DISPLAY");
  if (name.rfind("wayland", 0) == 0) return set("WAYLAND_DISPLAY");
  return true; // offscreen, minimal, vnc, ...
}

// Any pointer value not listed falls back to the arrow.
Qt::CursorShape CursorOf(int pointer) {
  switch (pointer) {
  case 2:
    return Qt::CrossCursor;
  case 3:
    return Qt::IBeamCursor;
  case 5:
  case 15:
    return Qt::SizeAllCursor;
  case 6:
    return Qt::SizeBDiagCursor;
  case 7:
    return Qt::SizeVerCursor;
  case 8:
    return Qt::SizeFDiagCursor;
  case 9:
    return Qt::SizeHorCursor;
  case 10:
    return Qt::UpArrowCursor;
  case forms::kPointerHourglass:
    return Qt::WaitCursor;
  case 12:
    return Qt::ForbiddenCursor;
  case 13:
    return Qt::BusyCursor;
  case 14:
    return Qt::WhatsThisCursor;
  default:
    return Qt::ArrowCursor;
  }
}

struct BoxButton {
  QMessageBox::StandardButton button;
  int answer;
};

// The low three bits of the style choose the button set. Each Qt button is paired with the answer
// MessageBox returns when it is clicked, in the order the buttons are added.
std::vector<BoxButton> ButtonsOf(int style) {
  using forms::msgbox::kAbort, forms::msgbox::kCancel, forms::msgbox::kIgnore;
  using forms::msgbox::kNo, forms::msgbox::kOk, forms::msgbox::kRetry, forms::msgbox::kYes;
  // Unknown values fall to the single Ok button.
  switch (style & 7) {
  case forms::msgbox::kOkCancel:
    return {{QMessageBox::Ok, kOk}, {QMessageBox::Cancel, kCancel}};
  case forms::msgbox::kAbortRetryIgnore:
    return {
        {QMessageBox::Abort, kAbort}, {QMessageBox::Retry, kRetry}, {QMessageBox::Ignore, kIgnore}};
  case forms::msgbox::kYesNoCancel:
    return {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}, {QMessageBox::Cancel, kCancel}};
  case forms::msgbox::kYesNo:
    return {{QMessageBox::Yes, kYes}, {QMessageBox::No, kNo}};
  case forms::msgbox::kRetryCancel:
    return {{QMessageBox::Retry, kRetry}, {QMessageBox::Cancel, kCancel}};
  default:
    return {{QMessageBox::Ok, kOk}};
  }
}

// Bits 4 to 6 of the style choose the icon; any other value shows none.
QMessageBox::Icon IconOf(int style) {
  switch (style & 0x70) {
  case forms::msgbox::kCritical:
    return QMessageBox::Critical;
  case forms::msgbox::kQuestion:
    return QMessageBox::Question;
  case forms::msgbox::kExclamation:
    return QMessageBox::Warning;
  case forms::msgbox::kInformation:
    return QMessageBox::Information;
  default:
    return QMessageBox::NoIcon;
  }
}

// The box is parented to a modal window when one is up, so it stacks above it; otherwise to the
// active window, which may be null.
QWidget* FrontWindow() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

} // namespace

// Gives each window the runtime's caption context and window places file, and removes a window
// from windows_ when it reports itself gone.
class QtRuntime::Owner final : public WindowOwner {
public:
  explicit Owner(QtRuntime& runtime) : runtime_(runtime) {}
  const std::string& CaptionContext() const override { return runtime_.captionContext_; }
  const std::string& WindowPlacesFile() const override { return runtime_.placesFile_; }
  void WindowGone(const FormWindow& window) override { runtime_.Forget(window); }

private:
  QtRuntime& runtime_;
};

// Registering in the registry makes IsLive true for this runtime and lets DropAllWindows reach its
// windows. The preparer is keyed by this runtime, so the destructor can remove exactly this one.
QtRuntime::QtRuntime() : owner_(std::make_unique<Owner>(*this)) {
  {
    std::lock_guard lock(registryLock);
    Registry().push_back(this);
  }
  forms::SetWindowPreparer(this, [this](forms::Form& form) { PrepareWindow(form); });
}

// Leaving the registry first makes IsLive false, so a pending PrepareWindow timer stops instead of
// touching a destroyed runtime.
QtRuntime::~QtRuntime() {
  {
    std::lock_guard lock(registryLock);
    auto& runtimes = Registry();
    runtimes.erase(std::remove(runtimes.begin(), runtimes.end(), this), runtimes.end());
  }
  forms::SetWindowPreparer(this, nullptr);
  const QCoreApplication* app = QCoreApplication::instance();
  // Windows and the override cursor are taken down only on the application's thread; otherwise
  // they are left as they are.
  if (!app || QThread::currentThread() != app->thread()) return;
  DropWindows();
  if (overriding_) QGuiApplication::restoreOverrideCursor();
}

// ---- the application and its thread ----

QApplication& QtRuntime::Application() {
  // A host's application is reused, but only if it is a QApplication, since widgets need one.
  if (QCoreApplication* existing = QCoreApplication::instance()) {
    auto* app = qobject_cast<QApplication*>(existing);
    if (!app)
      throw Error(err::kInvalidCall,
                  "The host's Qt application has no widgets (a QApplication is needed)", kSource);
    return *app;
  }
  if (!OnMainThread())
    throw Error(err::kInvalidCall,
                "Windows need a QApplication; create it on the main thread before using the Qt "
                "runtime from another thread",
                kSource);
  if (!HasDisplay())
    throw Error(err::kInvalidCall,
                "No display to show windows on (set DISPLAY, or QT_QPA_PLATFORM=offscreen)",
                kSource);
  // A web view needs contexts shared before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // QApplication keeps a reference to argc and uses argv, so both must outlive it; statics keep
  // them for the life of the process.
  static int argc = 1;
  static char name[] = "belvane";
  static char* argv[] = {name, nullptr};
  // Kept for the life of the process: the host may show windows again at
  // any time, and an application deleted at exit would go after the
  // statics Qt needs for it.
  auto* app = new QApplication(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Belvane"));
  return *app;
}

void QtRuntime::Check() {
  // May create the application, so the thread test below compares against the thread it was
  // created on.
  const QApplication& app = Application();
  if (QThread::currentThread() != app.thread())
    throw Error(err::kInvalidCall,
                "The Qt runtime was called from a thread other than the GUI thread; forms can "
                "only be shown on the thread of the QApplication",
                kSource);
  // The QPointer goes null if the application is destroyed, so a later application registers the
  // post routine again, once per application instance.
  static QPointer<QCoreApplication> cleanedUp;
  if (cleanedUp != &app) {
    cleanedUp = const_cast<QApplication*>(&app);
    qAddPostRoutine(&QtRuntime::DropAllWindows);
  }
}

const Scale& QtRuntime::GetScale() {
  // The screen scale is read once, on first use after Check, and cached for every window made
  // afterwards.
  if (!scale_) {
    Check();
    scale_ = ScreenScale();
  }
  return *scale_;
}

// ---- windows ----

std::string QtRuntime::DefaultWindowPlacesFile() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  return (folder + QStringLiteral("/windows.ini")).toStdString();
}

// One window per form, made on first request; a form already in windows_ gets its existing window
// back.
FormWindow& QtRuntime::WindowFor(forms::Form& form) {
  if (auto it = windows_.find(&form); it != windows_.end()) return *it->second;
  auto* window = new FormWindow(*owner_, form, GetScale());
  windows_[&form] = window;
  return *window;
}

// A linear search by window; a window not in the map is ignored.
void QtRuntime::Forget(const FormWindow& window) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it)
    if (it->second == &window) {
      windows_.erase(it);
      return;
    }
}

void QtRuntime::DropWindows() {
  // The map is emptied before any delete, so a Forget reached during a delete finds nothing to
  // erase in the map being walked.
  auto windows = std::exchange(windows_, {});
  for (auto& [form, window] : windows)
    delete window;
}

// The application is going: the windows go first, while it can still take
// them down.
void QtRuntime::DropAllWindows() {
  // The registry is copied under the lock and walked without it, so DropWindows runs without
  // holding registryLock.
  std::vector<QtRuntime*> runtimes;
  {
    std::lock_guard lock(registryLock);
    runtimes = Registry();
  }
  for (QtRuntime* runtime : runtimes)
    runtime->DropWindows();
}

// ---- windows made ahead ----

namespace {

// A form waiting for its window; it forgets a form that goes first.
class PendingWindow final : public grid::ModelObserver {
public:
  // Observes its form so that ModelDestroyed clears form_ and the timer sees null rather than a
  // destroyed form.
  explicit PendingWindow(forms::Form& form) : form_(&form) { form.AddObserver(this); }
  ~PendingWindow() override {
    if (form_) form_->RemoveObserver(this);
  }
  PendingWindow(const PendingWindow&) = delete;
  PendingWindow& operator=(const PendingWindow&) = delete;
  void ModelDestroyed() override { form_ = nullptr; }
  forms::Form* Form() const noexcept { return form_; }

private:
  forms::Form* form_;
};

// How often the window in front is looked at, and for how long at most,
// before a window is made ahead anyway.
constexpr int kPrepareStepMs = 10;
// 300 steps of 10 ms let the timer wait at most about 3 seconds for the front window before making
// the window anyway.
constexpr int kPrepareSteps = 300;

bool IsLive(const QtRuntime* runtime) {
  std::lock_guard lock(registryLock);
  const auto& runtimes = Registry();
  return std::find(runtimes.begin(), runtimes.end(), runtime) != runtimes.end();
}

} // namespace

// Builds a form's window ahead of its showing, from a timer parented to the application. It does
// nothing off the application's thread or when the form already has a window.
void QtRuntime::PrepareWindow(forms::Form& form) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread() || windows_.count(&form)) return;
  auto pending = std::make_shared<PendingWindow>(form);
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(kPrepareStepMs);
  // Each tick either returns to wait again or stops and deletes the timer. It stops once the
  // runtime is gone, the form is gone, unloaded or shown, or a window already exists.
  QObject::connect(timer, &QTimer::timeout, timer, [this, pending, timer, steps = 0]() mutable {
    forms::Form* waiting = pending->Form();
    if (IsLive(this) && waiting && waiting->Loaded() && !waiting->Visible() &&
        !windows_.count(waiting)) {
      // The window being opened is shown and painted first: this waits
      // until a modal window (else the host's active window) is up on the
      // screen.
      const QWidget* front = QApplication::activeModalWidget();
      if (!front) front = QApplication::activeWindow();
      const bool frontShown = front && front->windowHandle() && front->windowHandle()->isExposed();
      // steps counts only ticks spent waiting, so the window is made on the 300th tick at the
      // latest.
      if (!frontShown && ++steps < kPrepareSteps) return;
      try {
        WindowFor(*waiting);
      } catch (...) {
        // Nothing lost: the window is made when the form is shown.
      }
    }
    timer->stop();
    timer->deleteLater();
  });
  timer->start();
}

// Each lookup below gives null for a form without a window yet.
QWidget* QtRuntime::Window(const forms::Form& form) const {
  const auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second;
}

QWidget* QtRuntime::Widget(const forms::Control& control) const {
  const auto it = windows_.find(&control.Parent());
  return it == windows_.end() ? nullptr : it->second->WidgetOf(control);
}

ControlView* QtRuntime::View(const forms::Control& control) const {
  const auto it = windows_.find(&control.Parent());
  return it == windows_.end() ? nullptr : it->second->ViewOf(control);
}

// ---- the runtime seam ----

void QtRuntime::RunModal(forms::Form& form) {
  // A failed Check hides the form before rethrowing, so the form is never left marked visible
  // without a window.
  try {
    Check();
  } catch (...) {
    form.Hide(); // a refused session leaves no form marked shown
    throw;
  }
  FormWindow& window = WindowFor(form);
  // With no queued script, play stays empty and the session is left to the user.
  Script script;
  if (!modalScripts_.empty()) {
    script = std::move(modalScripts_.front());
    modalScripts_.pop_front();
  }
  std::exception_ptr failure;
  std::function<void()> play;
  if (script) {
    // play captures locals by reference, so it must run within window.RunModal. An exception from
    // the script is held, not thrown through the window's event loop.
    play = [&script, &form, &failure] {
      try {
        script(form);
      } catch (...) {
        failure = std::current_exception();
      }
      // A form the script left open closes as by the close box; one that
      // refuses is hidden, which ends the session all the same.
      if (form.Visible()) forms::Input::CloseBox(form);
      if (form.Visible()) form.Hide();
    };
  }
  window.RunModal(play);
  // A script's exception surfaces only after the modal session has ended.
  if (failure) std::rethrow_exception(failure);
}

void QtRuntime::ShowModeless(forms::Form& form) {
  try {
    Check();
  } catch (...) {
    form.Hide();
    throw;
  }
  WindowFor(form).ShowModeless();
}

int QtRuntime::MessageBox(const std::string& prompt, int style, const std::string& title) {
  Check();
  QMessageBox box(FrontWindow());
  box.setWindowTitle(title.empty() ? QGuiApplication::applicationDisplayName() : ToQString(title));
  QString text = ToQString(prompt);
  // \r\n is replaced before a lone \r; in the other order "a\r\nb" would become "a\n\nb". With
  // this order, "a\r\nb\rc" becomes "a\nb\nc".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  // Plain text, so markup in a prompt is shown as written.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setIcon(IconOf(style));
  const std::vector<BoxButton> buttons = ButtonsOf(style);
  std::vector<std::pair<QPushButton*, int>> answers;
  answers.reserve(buttons.size());
  for (const BoxButton& b : buttons)
    answers.emplace_back(box.addButton(b.button), b.answer);
  // Bits 8 and 9 choose the default button, clamped to the last one. For example, a value of 2 on
  // the two-button Yes/No set selects No.
  const std::size_t choice =
      std::min<std::size_t>(static_cast<std::size_t>((style >> 8) & 3), answers.size() - 1);
  box.setDefaultButton(answers[choice].first);
  // Escape maps to Cancel, or to the only button when there is one.
  for (const auto& [button, answer] : answers)
    if (answer == forms::msgbox::kCancel || answers.size() == 1) box.setEscapeButton(button);

  // Over a busy cursor, the box itself shows the arrow.
  if (overriding_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  std::exception_ptr failure;
  if (!boxScripts_.empty()) {
    MessageBoxScript script = std::move(boxScripts_.front());
    boxScripts_.pop_front();
    // The zero-delay timer fires only once exec's event loop is running, so the script sees the
    // box on screen. A throw rejects the box to end exec.
    QTimer::singleShot(0, &box, [&box, script = std::move(script), &failure] {
      try {
        script(box);
      } catch (...) {
        failure = std::current_exception();
        box.reject();
      }
    });
  }
  box.exec();
  // Pops the arrow pushed above, so the cursor that was in place before returns.
  if (overriding_) QGuiApplication::restoreOverrideCursor();
  if (failure) std::rethrow_exception(failure);

  const QAbstractButton* pressed = box.clickedButton();
  for (const auto& [button, answer] : answers)
    if (button == pressed) return answer;
  // Closed with no button (the application quit): Cancel where there is one.
  for (const auto& [button, answer] : answers)
    if (answer == forms::msgbox::kCancel) return answer;
  // The box was closed with no button and no Cancel exists, so the style's default answer is
  // returned.
  return forms::msgbox::DefaultAnswer(style);
}

void QtRuntime::DoEvents() {
  Check();
  // Posted events are delivered first, then everything else pending is processed once, without
  // waiting.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtRuntime::MousePointerChanged(int pointer) {
  Check();
  // overriding_ records that this runtime has one cursor on Qt's override stack; the default
  // pointer pops it.
  if (pointer == forms::kPointerDefault) {
    if (overriding_) QGuiApplication::restoreOverrideCursor();
    overriding_ = false;
    return;
  }
  const QCursor cursor(CursorOf(pointer));
  // An existing override is changed rather than pushed again, so the stack never holds more than
  // one cursor from this runtime.
  if (overriding_)
    QGuiApplication::changeOverrideCursor(cursor);
  else
    QGuiApplication::setOverrideCursor(cursor);
  overriding_ = true;
}

void QtRuntime::UnhandledError(const std::string& where, long number,
                               const std::string& description) {
  // Every error is recorded and printed, even when no box can be shown.
  errors_.push_back(HandlerError{where, number, description});
  std::fprintf(stderr, "belvane: %s: error %ld: %s\n", where.c_str(), number, description.c_str());
  const QCoreApplication* app = QCoreApplication::instance();
  // The box is shown only when showErrors_ is set and the call is on the application's thread.
  if (!showErrors_ || !app || QThread::currentThread() != app->thread()) return;
  MessageBox("Run-time error " + std::to_string(number) + ":\n\n" + description + "\n\n(" + where +
                 ")",
             forms::msgbox::kCritical, "");
}

// Scripts queue in order; each RunModal takes the front one.
void QtRuntime::QueueModal(Script script) { modalScripts_.push_back(std::move(script)); }

void QtRuntime::QueueMessageBox(MessageBoxScript script) {
  boxScripts_.push_back(std::move(script));
}

} // namespace belvane::qt
