// The Qt runtime's side of the seam: message boxes, the busy cursor,
// modeless windows that paint before the caller goes on, DoEvents, handler
// errors, threads and the application made on first use.

#include "../error_number.hpp"
#include "host/frm_status.hpp"
#include "qt_fixture.hpp"

#include <thread>

using namespace belvane::qt;
using namespace belvane::qt::testing;
using belvane::test::ErrorNumber;
namespace msgbox = belvane::forms::msgbox;

namespace {

// Counts the paints of one window's widgets.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QString window) : window_(std::move(window)) {}
  int paints = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && widget && widget->window()->objectName() == window_)
      ++paints;
    return false;
  }

private:
  QString window_;
};

class frmFaulty : public belvane::forms::Form {
public:
  belvane::forms::CommandButton cmdGo{*this, "cmdGo"};
  frmFaulty() : Form("frmFaulty") {
    cmdGo.OnClick = [] { throw belvane::Error(3021, "No current record"); };
  }

protected:
  void Design() override { cmdGo.Caption("Go"); }
};

} // namespace

// The style's icon, buttons and default button; the answer is the button
// clicked, or the one Escape or Enter picks.
TEST_F(QtFormsTest, AMessageBoxShowsItsStyleAndAnswersWithTheButtonPressed) {
  using B = QMessageBox;
  const struct {
    int style;
    B::Icon icon;
    B::StandardButtons buttons;
    B::StandardButton click; // else a key
    Qt::Key key;
    int answer;
  } cases[] = {
      {msgbox::kCritical, B::Critical, B::Ok, B::Ok, {}, msgbox::kOk},
      {msgbox::kQuestion + msgbox::kYesNo, B::Question, B::Yes | B::No, B::No, {}, msgbox::kNo},
      {msgbox::kExclamation + msgbox::kOkCancel, B::Warning, B::Ok | B::Cancel, B::NoButton,
       Qt::Key_Escape, msgbox::kCancel},
      {msgbox::kInformation + msgbox::kYesNoCancel + msgbox::kDefaultButton2, B::Information,
       B::Yes | B::No | B::Cancel, B::NoButton, Qt::Key_Return, msgbox::kNo},
  };
  for (const auto& c : cases) {
    Qt().QueueMessageBox([&](QMessageBox& box) {
      EXPECT_EQ(box.windowTitle(), "Labour form");
      EXPECT_EQ(box.text(), "Error No: 5\nDescription: Invalid call");
      EXPECT_EQ(box.icon(), c.icon) << c.style;
      EXPECT_EQ(box.standardButtons(), c.buttons) << c.style;
      if (c.click != B::NoButton)
        QTest::mouseClick(box.button(c.click), Qt::LeftButton);
      else
        QTest::keyClick(&box, c.key);
    });
    EXPECT_EQ(
        belvane::forms::MsgBox("Error No: 5\r\nDescription: Invalid call", c.style, "Labour form"),
        c.answer)
        << c.style;
  }
}

TEST_F(QtFormsTest, TheStatusBoxPaintsBeforeTheCallerGoesOnUnderTheBusyCursor) {
  PaintCounter counter("frmStatus");
  qApp->installEventFilter(&counter);
  belvane::host::frmStatus box;
  box.ShowStatusBox("Opening Labour...");
  // Back from the call: the window is on screen and has painted, without
  // the caller running an event loop.
  QWidget* window = Qt().Window(box);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowHandle()->isExposed());
  EXPECT_EQ(window->accessibleName(), QGuiApplication::applicationDisplayName()); // untitled
  EXPECT_GT(counter.paints, 0);
  qApp->removeEventFilter(&counter);
  auto* label = qobject_cast<QLabel*>(Qt().Widget(box.lblMsg));
  EXPECT_EQ(label->text(), "Opening Labour...");
  EXPECT_EQ(label->parentWidget(), Qt().Widget(box.frStatus)); // inside its frame
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

  box.ShowStatusBox("Opening Parts..."); // shown already: the first text stays
  EXPECT_EQ(label->text(), "Opening Labour...");

  const QImage picture = WindowPicture(*window);
  EXPECT_EQ(picture.width(), window->width() + 2);
  EXPECT_GT(picture.height(), window->height());

  box.HideStatusBox();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // The busy cursor restores only what the runtime set.
  QGuiApplication::setOverrideCursor(Qt::CrossCursor); // the host's own
  belvane::forms::Screen.MousePointer(belvane::forms::kPointerHourglass);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  belvane::forms::Screen.MousePointer(belvane::forms::kPointerHourglass);
  belvane::forms::Screen.MousePointer(belvane::forms::kPointerDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  belvane::forms::Screen.MousePointer(belvane::forms::kPointerDefault); // nothing of ours left
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  QGuiApplication::restoreOverrideCursor();
}

TEST_F(QtFormsTest, AFailingHandlerIsReportedAndACallFromAnotherThreadRefused) {
  Qt().ShowHandlerErrors(true);
  handlerErrorsExpected_ = true;
  frmFaulty form;
  QString reported;
  OnNextWindow<frmFaulty>([&](frmFaulty&) {
    Qt().QueueMessageBox([&](QMessageBox& box) {
      reported = box.text();
      box.button(QMessageBox::Ok)->click();
    });
    Click(form.cmdGo);
    EXPECT_TRUE(form.Visible()); // the session goes on
  });
  form.Show(belvane::forms::ShowStyle::Modal);
  ASSERT_EQ(Qt().UnhandledErrors().size(), 1u);
  EXPECT_EQ(Qt().UnhandledErrors()[0].where, "cmdGo_Click");
  EXPECT_EQ(Qt().UnhandledErrors()[0].number, 3021);
  EXPECT_TRUE(reported.contains("No current record"));

  // A call from another thread is refused with a clear error.
  belvane::host::frmStatus status;
  long box = 0, show = 0;
  std::string why;
  std::thread([&] {
    belvane::forms::ScopedRuntime use(Qt());
    box = ErrorNumber([] { belvane::forms::MsgBox("from a worker"); }, &why);
    show = ErrorNumber([&] { status.Show(belvane::forms::ShowStyle::Modal); });
  }).join();
  EXPECT_EQ(box, 5);
  EXPECT_NE(why.find("GUI thread"), std::string::npos) << why;
  EXPECT_NE(show, 0);
  EXPECT_FALSE(status.Visible()); // refused, and not left marked shown
  EXPECT_EQ(Qt().Window(status), nullptr);
}

// Run on its own (as ctest does), the test starts with no application.
TEST(QtApplication, IsCreatedOnFirstUseWhenTheHostHasNone) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "an application exists already";
  QtRuntime runtime;
  belvane::forms::ScopedRuntime use(runtime);
  bool answered = false;
  runtime.QueueMessageBox([&](QMessageBox& box) {
    answered = true;
    box.button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(belvane::forms::MsgBox("first use"), msgbox::kOk);
  EXPECT_TRUE(answered);
  ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
}

// Run on its own: with nowhere to show windows, the first use is refused
// with an error instead of the process aborting.
TEST(QtApplication, IsRefusedWithAClearErrorWhereThereIsNoDisplay) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "an application exists already";
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const QByteArray display = qgetenv("DISPLAY");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  qunsetenv("QT_QPA_PLATFORM");
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  QtRuntime runtime;
  belvane::forms::ScopedRuntime use(runtime);
  std::string description;
  const long number = ErrorNumber([] { belvane::forms::MsgBox("no display"); }, &description);
  qputenv("QT_QPA_PLATFORM", platform);
  if (!display.isEmpty()) qputenv("DISPLAY", display);
  if (!wayland.isEmpty()) qputenv("WAYLAND_DISPLAY", wayland);
  EXPECT_EQ(number, 5);
  EXPECT_NE(description.find("No display"), std::string::npos) << description;
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}
