/*
 * Tests a form's life under the thread's headless runtime. Show(ShowStyle::Modal) runs Design,
 * Load and Activate, hands the form to the next script queued with QueueModal, and returns once
 * the form is unloaded, hidden or refuses to close. A form the script leaves open gets a close-box
 * attempt, seen as QueryUnload(0). frmDialog records each hook in its log so the order can be
 * compared, and its cancelQueryUnload and failLoad fields steer QueryUnload and Load. Unloading
 * returns the controls to their construction state, so the next Show designs the form afresh.
 */
#include "error_number.hpp"
#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/input.hpp"
#include "forms/runtime.hpp"
#include "forms/simulated_user.hpp"
#include "text/error.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace belvane::forms;
using Log = std::vector<std::string>;

namespace {

// A form that logs its hooks and keeps a little state in its controls.
class frmDialog : public Form {
public:
  // cmdClose unloads and cmdHide only hides: the two ways a script ends a modal Show while
  // dropping or keeping the form.
  explicit frmDialog(std::string name = "frmDialog") : Form(std::move(name)) {
    cmdClose.OnClick = [this] { Unload(); };
    cmdHide.OnClick = [this] { Hide(); };
  }
  TextBox txtName{*this, "txtName"};
  CommandButton cmdClose{*this, "cmdClose"};
  CommandButton cmdHide{*this, "cmdHide"};
  FlexGrid fgItems{*this, "fgItems"};

  Log log;
  // Copied into cancel on every QueryUnload, so a nonzero value refuses both the cmdClose unload
  // (mode 1) and the close box (mode 0).
  int cancelQueryUnload = 0;
  // Load throws only after adding its row, so a test can check that the half-filled grid is
  // discarded.
  bool failLoad = false;

protected:
  // Runs before Load on every fresh load; "designed" and 3 columns tell a designed form apart from
  // a constructed one (text "", 2 columns).
  void Design() override {
    log.push_back("Design");
    Caption("Dialog");
    txtName.Text("designed");
    fgItems.Cols(3);
  }
  void Form_Load() override {
    log.push_back("Load");
    // Takes the grid from 2 rows to 3, the count the fresh-load script checks.
    fgItems.AddItem("1\tfirst");
    if (failLoad) throw belvane::Error(3021, "No current record", "frmDialog");
  }
  void Form_Activate() override { log.push_back("Activate"); }
  void Form_QueryUnload(int& cancel, int mode) override {
    log.push_back("QueryUnload(" + std::to_string(mode) + ")");
    cancel = cancelQueryUnload;
  }
  void Form_Unload(int&) override { log.push_back("Unload"); }
};

class FormLifecycle : public ::testing::Test {
protected:
  // Each test starts from an empty Sessions and Messages list, which the failed-load test relies
  // on.
  void SetUp() override { headless().Reset(); }
  static HeadlessRuntime& headless() { return ThreadHeadlessRuntime(); }
  SimulatedUser user;
};

using belvane::test::ErrorNumber;

} // namespace

TEST_F(FormLifecycle, ModalShowLoadsRunsTheScriptAndReturnsWhenUnloadedOrClosed) {
  frmDialog form;
  bool scriptRan = false;
  headless().QueueModal([&](Form& shown) {
    scriptRan = true;
    EXPECT_EQ(&shown, &form);
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(form.IsModal());
    EXPECT_TRUE(form.txtName.HasFocus()); // the first control took the focus
    EXPECT_EQ(form.log, (Log{"Design", "Load", "Activate"}));
    user.Type("!");
    EXPECT_EQ(form.txtName.Text(), "!designed");
    user.Click(form.cmdClose);
  });
  form.Show(ShowStyle::Modal);
  EXPECT_TRUE(scriptRan);
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.IsModal());
  EXPECT_EQ(form.log, (Log{"Design", "Load", "Activate", "QueryUnload(1)", "Unload"}));
  ASSERT_EQ(headless().Sessions().size(), 1u);
  EXPECT_TRUE(headless().Sessions()[0].scripted);
  EXPECT_FALSE(headless().Sessions()[0].closedByCloseBox);
  // Unloaded: the controls are back to their construction state.
  EXPECT_EQ(form.txtName.Text(), "");
  EXPECT_EQ(form.fgItems.Rows(), 2);
  EXPECT_EQ(form.fgItems.Cols(), 2);

  // A form the script leaves open is closed by its close box; with no
  // script at all, at once.
  headless().QueueModal([&](Form&) { user.Type("x"); });
  form.Show(ShowStyle::Modal);
  EXPECT_FALSE(form.Loaded());
  // The last entry is "Unload", so the one before it is the close box's QueryUnload(0).
  EXPECT_EQ(form.log.at(form.log.size() - 2), "QueryUnload(0)");
  EXPECT_TRUE(headless().Sessions().back().closedByCloseBox);
  form.log.clear();
  form.Show(ShowStyle::Modal);
  EXPECT_EQ(form.log, (Log{"Design", "Load", "Activate", "QueryUnload(0)", "Unload"}));
  EXPECT_FALSE(headless().Sessions().back().scripted);
}

TEST_F(FormLifecycle, HideOrACancelledUnloadEndsTheModalCallKeepingTheFormLoaded) {
  frmDialog form;
  headless().QueueModal([&](Form&) {
    user.Type("kept ");
    user.Click(form.cmdHide);
    EXPECT_FALSE(user.Type("lost")); // hidden: no more input
  });
  form.Show(ShowStyle::Modal);
  EXPECT_TRUE(form.Loaded());
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.txtName.Text(), "kept designed");
  EXPECT_FALSE(headless().Sessions().back().closedByCloseBox);

  form.log.clear();
  form.cancelQueryUnload = 1;
  headless().QueueModal([&](Form&) {
    user.Click(form.cmdClose);
    EXPECT_TRUE(form.Visible()); // refused by QueryUnload
  });
  form.Show(ShowStyle::Modal); // loaded already: no Design or Load; the close box refused too
  // The refused close box still ends the modal call: the form stays loaded but hidden.
  EXPECT_EQ(form.log, (Log{"Activate", "QueryUnload(1)", "QueryUnload(0)"}));
  EXPECT_TRUE(form.Loaded());
  EXPECT_FALSE(form.Visible());
  // Show() makes the form visible modelessly, so the modal Show that follows is refused.
  EXPECT_EQ(ErrorNumber([&] {
              form.Show();
              form.Show(ShowStyle::Modal);
            }),
            kFormAlreadyDisplayed);
  form.cancelQueryUnload = 0;
  form.Unload();
  EXPECT_FALSE(form.Loaded());

  form.log.clear();
  headless().QueueModal([&](Form&) {
    EXPECT_EQ(form.txtName.Text(), "designed"); // afresh from the design
    EXPECT_EQ(form.fgItems.Rows(), 3);
  });
  form.Show(ShowStyle::Modal);
  EXPECT_EQ(form.log.front(), "Design");
}

TEST_F(FormLifecycle, AFailedLoadOrScriptPassesItsErrorOnAndLeavesTheFormUnloaded) {
  frmDialog form;
  form.failLoad = true;
  // The Load error reaches the caller with its number, the Unload hook still runs, and no session
  // is recorded because no script ran.
  EXPECT_EQ(ErrorNumber([&] { form.Show(ShowStyle::Modal); }), 3021);
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.log, (Log{"Design", "Load", "Unload"}));
  EXPECT_TRUE(headless().Sessions().empty());
  EXPECT_EQ(form.fgItems.Rows(), 2); // the half-filled grid is gone
  form.failLoad = false;
  form.Show(ShowStyle::Modal);
  // Entries 0 to 2 are the failed attempt's Design, Load and Unload, so a new Design at index 3
  // shows loading starts over.
  EXPECT_EQ(form.log.at(3), "Design");

  // So does a script that throws.
  headless().QueueModal([](Form&) { throw std::runtime_error("script failed"); });
  EXPECT_THROW(form.Show(ShowStyle::Modal), std::runtime_error);
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(Screen.ActiveForm(), nullptr);
}

TEST_F(FormLifecycle, NestedModalFormsTakeTheirScriptsInOrder) {
  frmDialog outer("frmOuter");
  frmDialog inner("frmInner");
  // The outer script's click opens the inner form modally, so the second queued script goes to the
  // inner form before the first finishes.
  outer.cmdHide.OnClick = [&] { inner.Show(ShowStyle::Modal); };
  Log order;
  headless().QueueModal([&](Form& f) {
    order.push_back(f.Name());
    user.Click(outer.cmdHide); // opens the inner form
    order.push_back("outer again");
    EXPECT_TRUE(user.Type("x"));
  });
  headless().QueueModal([&](Form& f) {
    order.push_back(f.Name());
    EXPECT_FALSE(user.Click(outer.cmdClose)); // under a modal form: refused
    EXPECT_EQ(Screen.ActiveForm(), &inner);
    user.Close(inner);
  });
  outer.Show(ShowStyle::Modal);
  EXPECT_EQ(order, (Log{"frmOuter", "frmInner", "outer again"}));
  // Design, Load and Activate fill indexes 0 to 2, so a second Activate at index 3 follows the
  // inner form's close.
  EXPECT_EQ(outer.log.at(3), "Activate"); // active again once the inner form closed
  EXPECT_EQ(headless().Sessions().size(), 2u);
}

TEST_F(FormLifecycle, EachThreadHasItsOwnRuntimeAndAHostMayInstallOne) {
  // MsgBox on another thread goes to that thread's own headless runtime, leaving this thread's
  // Messages empty.
  std::thread other([] {
    MsgBox("from another thread");
    EXPECT_EQ(ThreadHeadlessRuntime().Messages().size(), 1u);
  });
  other.join();
  EXPECT_TRUE(headless().Messages().empty());

  struct HostRuntime : Runtime {
    std::vector<std::string> calls;
    // Unloading at once makes the modal Show return with the form unloaded.
    void RunModal(Form& form) override {
      calls.push_back("modal " + form.Name());
      form.Unload();
    }
    int MessageBox(const std::string& prompt, int, const std::string&) override {
      calls.push_back("box " + prompt);
      return msgbox::kCancel;
    }
    void UnhandledError(const std::string&, long, const std::string&) override {}
  } host;
  {
    // The host replaces the headless runtime only inside this block; afterwards CurrentRuntime is
    // the thread's headless one again.
    ScopedRuntime scoped(host);
    EXPECT_EQ(MsgBox("hello", msgbox::kOkCancel), msgbox::kCancel);
    frmDialog form;
    form.Show(ShowStyle::Modal);
    EXPECT_FALSE(form.Loaded());
  }
  EXPECT_EQ(host.calls, (Log{"box hello", "modal frmDialog"}));
  EXPECT_EQ(&CurrentRuntime(), &headless());
}
