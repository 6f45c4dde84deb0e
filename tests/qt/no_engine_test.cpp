// The diagram where the browser engine cannot start (its helper program is
// missing: the test points the engine elsewhere before it is first used,
// which is why it has a program of its own): the window says so and gives no
// group, and the process carries on.

#include "qt_fixture.hpp"

#include "../data/temp_dir.hpp"
#include "diagram/frm_butterfly.hpp"
#include "diagram/registry.hpp"

using namespace belvane;
using namespace belvane::qt::testing;

TEST_F(QtFormsTest, WithoutTheWebEngineTheDiagramSaysSoAndTheProgramCarriesOn) {
  qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
  test::TempDir dir("no-engine");
  diagram::SetHiveFilePath(diagram::Hive::LocalMachine, dir.File("machine.json"));
  diagram::SetHiveFilePath(diagram::Hive::CurrentUser, dir.File("user.json"));
  for (int showing = 0; showing < 2; ++showing) {
    diagram::frmButterfly form;
    QString said;
    Runtime().QueueMessageBox([&said](QMessageBox& box) {
      said = box.text();
      box.button(QMessageBox::Ok)->click();
    });
    Runtime().QueueModal(
        [&](forms::Form&) { (void)QTest::qWaitFor([&] { return !form.Visible(); }, 10000); });
    form.ShowForm(true);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.mbSearchGroup);
    EXPECT_TRUE(said.contains("the web engine cannot start")) << said.toStdString();
    form.Unload();
  }
  diagram::SetHiveFilePath(diagram::Hive::LocalMachine, "");
  diagram::SetHiveFilePath(diagram::Hive::CurrentUser, "");
}
