// The parts editor's diagram group search on the desktop: the estimator
// clicks the search button, clicks a panel on the real diagram page in the
// browser engine, and finds that group's parts in the results.

#include "../parts/parts_fixture.hpp"
#include "diagram/frm_butterfly.hpp"
#include "diagram/registry.hpp"
#include "qt/qt_runtime.hpp"
#include "qt/web_view.hpp"

#include <QApplication>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <optional>
#include <unistd.h>

using namespace belvane;
namespace cat = belvane::parts::col::cat;

namespace {

class PartsDiagramTest : public test::PartsFixture {
protected:
  void SetUp() override {
    diagram::SetHiveFilePath(diagram::Hive::LocalMachine, dir.File("machine.json"));
    diagram::SetHiveFilePath(diagram::Hive::CurrentUser, dir.File("user.json"));
    PartsFixture::SetUp();
    qt::QtRuntime::Application();
    qt_.emplace();
    qt_->ShowHandlerErrors(false);
    use_.emplace(*qt_);
  }
  void TearDown() override {
    EXPECT_TRUE(qt_->UnhandledErrors().empty())
        << "a handler failed: " << qt_->UnhandledErrors().front().description;
    use_.reset();
    qt_.reset();
    PartsFixture::TearDown();
    diagram::SetHiveFilePath(diagram::Hive::LocalMachine, "");
    diagram::SetHiveFilePath(diagram::Hive::CurrentUser, "");
  }

  QVariant Evaluate(QWebEngineView* view, const QString& script) {
    std::optional<QVariant> result;
    view->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result.value_or(QVariant());
  }

  std::optional<qt::QtRuntime> qt_;
  std::optional<forms::ScopedRuntime> use_;
};

} // namespace

TEST_F(PartsDiagramTest, APanelClickedOnTheDiagramListsItsGroupsParts) {
  qt_->QueueModal([&](forms::Form& form) {
    auto& f = static_cast<parts::frmParts&>(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(qt_->Window(f)));
    bool clicked = false;
    qt_->QueueModal([&](forms::Form& shown) {
      auto& picker = static_cast<diagram::frmButterfly&>(shown);
      ASSERT_TRUE(QTest::qWaitForWindowActive(qt_->Window(picker)));
      auto* view = dynamic_cast<qt::WebView*>(qt_->View(picker.wb1));
      ASSERT_NE(view, nullptr);
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return !picker.wb1.Busy() && picker.wb1.Document(); }, 30000));
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return Evaluate(view->Browser(), "document.readyState") == "complete"; }, 10000));
      const QVariantList xy =
          Evaluate(view->Browser(),
                   "(function(){var r=document.querySelector('[data-group=\"FRONT BUMPER\"]')"
                   ".getBoundingClientRect();return [r.x+r.width/2,r.y+r.height/2];})()")
              .toList();
      ASSERT_EQ(xy.size(), 2);
      const QPoint at(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
      // A click at once after a load may be dropped by the engine: again
      // until the window goes.
      for (int attempt = 0; attempt < 5 && picker.Visible(); ++attempt) {
        QTest::mouseClick(view->Browser()->focusProxy(), Qt::LeftButton, {}, at);
        (void)QTest::qWaitFor([&] { return !picker.Visible(); }, 2000);
      }
      clicked = !picker.Visible();
    });
    QTest::mouseClick(qt_->Widget(f.cmdSearch(0)), Qt::LeftButton);
    EXPECT_TRUE(clicked);
    ASSERT_TRUE(f.fgSearch.Visible());
    EXPECT_TRUE(qt_->Widget(f.fgSearch)->isVisible());
    std::vector<std::string> found;
    for (int r = 1; r < f.fgSearch.Rows(); ++r)
      found.push_back(f.fgSearch.TextMatrix(r, cat::kItemNo));
    EXPECT_EQ(found, (std::vector<std::string>{"P100", "G1"}));
    QTest::mouseClick(qt_->Widget(f.cmdClose), Qt::LeftButton);
  });
  forms.ShowPartsForm(quote, qtnNo, subQuoteNo, make, modelId, bodyId, newMarkup, usedMarkup,
                      recoreMarkup, afterMarketMarkup, oldNewMarkup, oldUsedMarkup, oldRecoreMarkup,
                      oldAfterMarketMarkup, eEdit);
  EXPECT_FALSE(host::gbPartsFormLoaded);
}

// The browser engine library frees some of its own objects with a size that
// AddressSanitizer's sized-delete check disagrees with (allocation and free
// both inside the engine, seen when the diagram window goes with the parts
// editor). In the sanitizer build that one check is off for this binary;
// every other check stays on. Unused in other builds.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
