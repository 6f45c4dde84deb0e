// The diagram where the browser engine cannot start (its helper program is
// missing: the test points the engine elsewhere before it is first used,
// which is why it has a program of its own): the window says so and gives no
// group, and the process carries on.

#include "qt_fixture.hpp"

#include "diagram/frm_butterfly.hpp"

using namespace belvane;
using namespace belvane::qt::testing;

TEST_F(QtFormsTest, WithoutTheWebEngineTheDiagramSaysSoAndTheProgramCarriesOn) {
  qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
  test::TempDir dir("no-engine");
  OwnHives hives(dir);
  for (int showing = 0; showing < 2; ++showing) {
    diagram::frmButterfly form;
    QString said;
    Qt().QueueMessageBox([&said](QMessageBox& box) {
      said = box.text();
      box.button(QMessageBox::Ok)->click();
    });
    Qt().QueueModal(
        [&](forms::Form&) { (void)QTest::qWaitFor([&] { return !form.Visible(); }, 10000); });
    form.ShowForm(true);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.mbSearchGroup);
    EXPECT_TRUE(said.contains("the web engine cannot start")) << said.toStdString();
    form.Unload();
  }
}
