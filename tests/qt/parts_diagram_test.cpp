// The parts editor's diagram group search on the desktop: the estimator
// clicks the search button, clicks a panel on the real diagram page in the
// browser engine, and finds that group's parts in the results.

#include "../parts/parts_fixture.hpp"
#include "diagram/frm_butterfly.hpp"
#include "diagram/registry.hpp"
#include "qt/web_view.hpp"
#include "qt_fixture.hpp"

#include <QWebEnginePage>
#include <QWebEngineView>

using namespace belvane;
namespace cat = belvane::parts::col::cat;

namespace {

class PartsDiagramTest : public qt::testing::OnQt<test::PartsFixture> {
protected:
  void SetUp() override {
    diagram::SetHiveFilePath(diagram::Hive::LocalMachine, dir.File("machine.json"));
    diagram::SetHiveFilePath(diagram::Hive::CurrentUser, dir.File("user.json"));
    OnQt::SetUp();
  }
  void TearDown() override {
    OnQt::TearDown();
    diagram::SetHiveFilePath(diagram::Hive::LocalMachine, "");
    diagram::SetHiveFilePath(diagram::Hive::CurrentUser, "");
  }
  QVariant Evaluate(QWebEngineView* view, const QString& script) {
    std::optional<QVariant> result;
    view->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result.value_or(QVariant());
  }
};

} // namespace

TEST_F(PartsDiagramTest, APanelClickedOnTheDiagramListsItsGroupsParts) {
  OnNextWindow<parts::frmParts>([&](parts::frmParts& f) {
    bool clicked = false;
    OnNextWindow<diagram::frmButterfly>([&](diagram::frmButterfly& picker) {
      auto* view = dynamic_cast<qt::WebView*>(Qt().View(picker.wb1));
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
    Click(f.cmdSearch(0));
    EXPECT_TRUE(clicked);
    ASSERT_TRUE(f.fgSearch.Visible());
    EXPECT_TRUE(Qt().Widget(f.fgSearch)->isVisible());
    std::vector<std::string> found;
    for (int r = 1; r < f.fgSearch.Rows(); ++r)
      found.push_back(f.fgSearch.TextMatrix(r, cat::kItemNo));
    EXPECT_EQ(found, (std::vector<std::string>{"P100", "G1"}));
    Click(f.cmdClose);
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
