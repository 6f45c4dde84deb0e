// Forms headless: a form's life and modal loop, and the order of input
// events on its controls (focus, keys, text editing, access keys).
#include "error_number.hpp"
#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/keys.hpp"
#include "forms/runtime.hpp"
#include "forms/simulated_user.hpp"
#include "text/error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace belvane::forms;
using belvane::test::ErrorNumber;
using Log = std::vector<std::string>;

namespace {

// A form whose every control logs its events, for checking event order.
class ProbeForm : public Form {
public:
  TextBox txtA{*this, "txtA"};
  TextBox txtB{*this, "txtB"};
  Label lblInfo{*this, "lblInfo"};
  CommandButton cmdOk{*this, "cmdOk"};
  CheckBox chkFlag{*this, "chkFlag"};
  ControlArray<OptionButton, 3> optKind{*this, "optKind"};
  Frame fraSearch{*this, "fraSearch"};
  TextBox txtInFrame{*this, "txtInFrame"};
  OptionButton optInFrame{*this, "optInFrame"};
  FlexGrid fgLines{*this, "fgLines"};
  ListView lvTypes{*this, "lvTypes"};

  std::vector<std::string> log;

  ProbeForm() : Form("frmProbe") {
    for (Control* c : Controls())
      Wire(*c);
    txtA.OnChange = [this] { Log(txtA, "Change"); };
    txtB.OnChange = [this] { Log(txtB, "Change"); };
    fgLines.OnEnterCell = [this] { Log(fgLines, "EnterCell"); };
    fgLines.OnLeaveCell = [this] { Log(fgLines, "LeaveCell"); };
    fgLines.OnScroll = [this] { Log(fgLines, "Scroll"); };
    lvTypes.OnItemClick = [this](int index) {
      log.push_back("lvTypes_ItemClick(" + std::to_string(index) + ")");
    };
  }

  // The events logged since the last call.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  int Count(const std::string& event) const {
    return static_cast<int>(std::count(log.begin(), log.end(), event));
  }

  void Log(const Control& c, const std::string& event) {
    std::string name = c.Name();
    if (c.Index() >= 0) name += "(" + std::to_string(c.Index()) + ")";
    log.push_back(name + "_" + event);
  }

protected:
  void Design() override {
    txtInFrame.Container(&fraSearch);
    optInFrame.Container(&fraSearch);
    fgLines.Cols(3);
    fgLines.Rows(6);
    fgLines.Move(0, 0, 3000, 7 * 240);
    for (int c = 0; c < 3; ++c)
      fgLines.ColWidth(c, 1000);
    lvTypes.AddItem("New(Space)");
    lvTypes.AddItem("Used(U)");
    lvTypes.AddItem("eXchange(X)");
  }

private:
  void Wire(Control& c) {
    c.OnGotFocus = [this, &c] { Log(c, "GotFocus"); };
    c.OnLostFocus = [this, &c] { Log(c, "LostFocus"); };
    c.OnClick = [this, &c] { Log(c, "Click"); };
    c.OnDblClick = [this, &c] { Log(c, "DblClick"); };
    c.OnKeyDown = [this, &c](int& key, int) { Log(c, "KeyDown(" + std::to_string(key) + ")"); };
    c.OnKeyUp = [this, &c](int& key, int) { Log(c, "KeyUp(" + std::to_string(key) + ")"); };
    c.OnKeyPress = [this, &c](int& ascii) { Log(c, "KeyPress(" + std::to_string(ascii) + ")"); };
    c.OnMouseDown = [this, &c](int button, int, int, int) {
      Log(c, "MouseDown(" + std::to_string(button) + ")");
    };
    c.OnMouseUp = [this, &c](int button, int, int, int) {
      Log(c, "MouseUp(" + std::to_string(button) + ")");
    };
  }
};

// A form that logs its hooks and keeps a little state in its controls.
class frmDialog : public Form {
public:
  explicit frmDialog(std::string name = "frmDialog") : Form(std::move(name)) {
    cmdClose.OnClick = [this] { Unload(); };
    cmdHide.OnClick = [this] { Hide(); };
  }
  TextBox txtName{*this, "txtName"};
  CommandButton cmdClose{*this, "cmdClose"};
  CommandButton cmdHide{*this, "cmdHide"};
  FlexGrid fgItems{*this, "fgItems"};

  Log log;
  int cancelQueryUnload = 0;
  bool failLoad = false;

protected:
  void Design() override {
    log.push_back("Design");
    Caption("Dialog");
    txtName.Text("designed");
    fgItems.Cols(3);
  }
  void Form_Load() override {
    log.push_back("Load");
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
  void SetUp() override { headless().Reset(); }
  static HeadlessRuntime& headless() { return ThreadHeadlessRuntime(); }
  SimulatedUser user;
};

} // namespace

TEST_F(FormLifecycle, ModalShowRunsTheScriptAndReturnsWhenUnloadedClosedHiddenOrRefused) {
  frmDialog form;
  headless().QueueModal([&](Form& shown) {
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
  EXPECT_FALSE(form.Loaded());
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
  EXPECT_EQ(form.log.at(form.log.size() - 2), "QueryUnload(0)");
  EXPECT_TRUE(headless().Sessions().back().closedByCloseBox);
  form.log.clear();
  form.Show(ShowStyle::Modal);
  EXPECT_EQ(form.log, (Log{"Design", "Load", "Activate", "QueryUnload(0)", "Unload"}));
  EXPECT_FALSE(headless().Sessions().back().scripted);

  // Hide, or a cancelled unload, ends the modal call keeping the form loaded.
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
  EXPECT_EQ(form.log, (Log{"Activate", "QueryUnload(1)", "QueryUnload(0)"}));
  EXPECT_TRUE(form.Loaded());
  EXPECT_FALSE(form.Visible());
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

TEST_F(FormLifecycle, AFailedLoadOrScriptLeavesTheFormUnloadedNestedFormsTakeScriptsInOrder) {
  frmDialog form;
  form.failLoad = true;
  EXPECT_EQ(ErrorNumber([&] { form.Show(ShowStyle::Modal); }), 3021);
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(form.log, (Log{"Design", "Load", "Unload"}));
  EXPECT_TRUE(headless().Sessions().empty());
  EXPECT_EQ(form.fgItems.Rows(), 2); // the half-filled grid is gone
  form.failLoad = false;
  form.Show(ShowStyle::Modal);
  EXPECT_EQ(form.log.at(3), "Design");

  // So does a script that throws.
  headless().QueueModal([](Form&) { throw std::runtime_error("script failed"); });
  EXPECT_THROW(form.Show(ShowStyle::Modal), std::runtime_error);
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(Screen.ActiveForm(), nullptr);

  // Nested modal forms take their scripts in order.
  frmDialog outer("frmOuter");
  frmDialog inner("frmInner");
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
  EXPECT_EQ(outer.log.at(3), "Activate"); // active again once the inner form closed
}

TEST_F(FormLifecycle, EachThreadHasItsOwnRuntime) {
  std::thread([] {
    MsgBox("from another thread");
    EXPECT_EQ(ThreadHeadlessRuntime().Messages().size(), 1u);
  }).join();
  EXPECT_TRUE(headless().Messages().empty());
}

// A probe form shown, its first text box focused and the log empty.
class InputEvents : public FormLifecycle {
protected:
  void SetUp() override {
    FormLifecycle::SetUp();
    form.Show();
    form.log.clear();
  }
  ProbeForm form;
  TextBox& box = form.txtA;
};

TEST_F(InputEvents, KeysEditTheSelectionOrOneUtf8CharacterAndMaxLengthLimitsOnlyTyping) {
  box.Text("h£llo");
  box.SelStart(1);
  box.SelLength(3);
  EXPECT_EQ(box.SelText(), "£ll");
  user.Type("XY"); // typing replaces the selection
  EXPECT_EQ(box.Text(), "hXYo");
  EXPECT_EQ(box.SelStart(), 3);
  user.PressKey(keys::kBack);
  user.PressKey(keys::kDelete);
  EXPECT_EQ(box.Text(), "hX");

  box.Text("£5é€");
  box.SelStart(10);
  EXPECT_EQ(box.SelStart(), 4);
  user.PressKey(keys::kLeft, kShiftMask);
  user.PressKey(keys::kLeft, kShiftMask);
  EXPECT_EQ(box.SelText(), "é€");
  user.PressKey(keys::kLeft); // collapses to the selection's start
  user.PressKey(keys::kRight);
  EXPECT_EQ(box.SelStart(), 3);
  EXPECT_EQ(box.SelLength(), 0);
  user.PressKey(keys::kLeft);
  user.PressKey(keys::kBack); // removes "5"
  user.PressKey(keys::kBack);
  user.PressKey(keys::kBack); // at the start: nothing
  EXPECT_EQ(box.Text(), "é€");
  user.PressKey(keys::kEnd, kShiftMask);
  user.PressKey(keys::kDelete); // the selection
  EXPECT_EQ(box.Text(), "");

  // MaxLength limits typing, not code; setting the text fires Change only
  // when it differs.
  box.MaxLength(3);
  user.Type("abcd");
  EXPECT_EQ(box.Text(), "abc");
  box.SelStart(1);
  box.SelLength(1);
  user.Type("Z"); // replacing keeps the length
  EXPECT_EQ(box.Text(), "aZc");
  box.Text("longer than three");
  EXPECT_EQ(box.Text(), "longer than three");

  box.Text("abc");
  box.SelStart(3);
  form.Take();
  box.Text("abc");
  EXPECT_EQ(box.SelStart(), 3);
  box.Text("xyz");
  EXPECT_EQ(form.Take(), (Log{"txtA_Change"}));
  EXPECT_EQ(box.SelStart(), 0);
  user.PressKey(keys::kEnter); // a single-line box types nothing for Enter
  user.PressKey(keys::kEscape);
  box.Locked(true);
  user.Type("q");
  EXPECT_EQ(box.Text(), "xyz");
}

TEST_F(InputEvents, AKeyRunsKeyDownKeyPressDefaultThenKeyUpWhichHandlersMayChangeOrFailIn) {
  ASSERT_TRUE(form.txtA.HasFocus());
  user.Type("a");
  EXPECT_EQ(form.log,
            (Log{"txtA_KeyDown(65)", "txtA_KeyPress(97)", "txtA_Change", "txtA_KeyUp(65)"}));
  // KeyPress may change or swallow the character.
  form.txtA.OnKeyPress = [](int& ascii) {
    if (ascii >= 'a' && ascii <= 'z')
      ascii -= 32; // upper case
    else if (ascii >= '0' && ascii <= '9')
      ascii = 0; // digits refused
  };
  int changes = 0;
  form.txtA.OnChange = [&changes] { ++changes; };
  user.Type("b1c2");
  EXPECT_EQ(form.txtA.Text(), "aBC");
  EXPECT_EQ(changes, 2);

  // KeyDown setting the key code to 0 consumes the key: no KeyPress, no move.
  form.txtA.OnKeyDown = [](int& key, int) {
    if (key == keys::kLeft || key == keys::kEnter) key = 0;
  };
  bool pressed = false;
  form.txtA.OnKeyPress = [&pressed](int&) { pressed = true; };
  user.PressKey(keys::kLeft);
  user.PressKey(keys::kEnter);
  EXPECT_EQ(form.txtA.SelStart(), 3);
  EXPECT_FALSE(pressed);

  // KeyUp goes to the control that has the focus on release.
  form.txtB.SetFocus();
  form.txtB.OnKeyPress = [this](int& ascii) {
    if (ascii == keys::kEnter) {
      ascii = 0;
      form.txtA.SetFocus();
    }
  };
  form.Take();
  user.PressKey(keys::kEnter);
  EXPECT_EQ(form.log,
            (Log{"txtB_KeyDown(13)", "txtB_LostFocus", "txtA_GotFocus", "txtA_KeyUp(13)"}));

  // A handler's error ends only that handler.
  form.txtA.Text("");
  form.txtA.OnKeyPress = [](int&) { throw belvane::Error(13, "Type mismatch"); };
  EXPECT_TRUE(user.Type("x"));
  EXPECT_EQ(form.txtA.Text(), "x"); // the default processing still ran
  ASSERT_EQ(headless().UnhandledErrors().size(), 1u);
  EXPECT_EQ(headless().UnhandledErrors()[0].where, "txtA_KeyPress");
  EXPECT_EQ(headless().UnhandledErrors()[0].number, 13);
  EXPECT_EQ(form.log.back(), "txtA_KeyUp(88)");

  // The same handler run by code passes its error to the code.
  form.cmdOk.OnClick = [] { throw belvane::Error(5, "x"); };
  form.chkFlag.OnClick = [this] { form.cmdOk.OnClick(); };
  EXPECT_EQ(ErrorNumber([&] { form.chkFlag.Value(kChecked); }), 5);
}

TEST_F(InputEvents, ClickMovesTheFocusBetweenMouseDownAndClickAndSelectsAListItemFirst) {
  user.Click(form.cmdOk);
  EXPECT_EQ(form.Take(), (Log{"cmdOk_MouseDown(1)", "txtA_LostFocus", "cmdOk_GotFocus",
                              "cmdOk_Click", "cmdOk_MouseUp(1)"}));
  user.DoubleClick(form.cmdOk);
  EXPECT_EQ(form.Take(),
            (Log{"cmdOk_MouseDown(1)", "cmdOk_Click", "cmdOk_MouseUp(1)", "cmdOk_DblClick"}));
  user.Click(form.lblInfo); // a label takes no focus
  EXPECT_EQ(form.Take(), (Log{"lblInfo_MouseDown(1)", "lblInfo_Click", "lblInfo_MouseUp(1)"}));
  EXPECT_TRUE(form.cmdOk.HasFocus());
  // A list view's item is selected, then clicked.
  user.ClickItem(form.lvTypes, 2);
  EXPECT_EQ(form.lvTypes.SelectedIndex(), 2);
  EXPECT_EQ(form.log, (Log{"lvTypes_MouseDown(1)", "cmdOk_LostFocus", "lvTypes_GotFocus",
                           "lvTypes_ItemClick(2)", "lvTypes_Click", "lvTypes_MouseUp(1)"}));
  user.PressKey(keys::kDown);
  user.PressKey(keys::kDown);
  EXPECT_EQ(form.lvTypes.SelectedIndex(), 3);
  EXPECT_EQ(ErrorNumber([&] { form.lvTypes.SelectItem(4); }), kIndexOutOfBounds);
}

TEST_F(InputEvents, ClickingACellFocusesTheGridThenMovesItsCurrentCellAsArrowsDo) {
  // MouseDown knows the cell under the pointer.
  form.fgLines.OnMouseDown = [&](int, int, int, int) {
    const FlexGrid& g = form.fgLines;
    form.log.push_back("MouseDown " + std::to_string(g.MouseRow()) + std::to_string(g.MouseCol()));
  };
  user.ClickCell(form.fgLines, 3, 2);
  EXPECT_EQ(form.Take(),
            (Log{"MouseDown 32", "txtA_LostFocus", "fgLines_GotFocus", "fgLines_LeaveCell",
                 "fgLines_EnterCell", "fgLines_Click", "fgLines_MouseUp(1)"}));
  EXPECT_EQ(std::pair(form.fgLines.Row(), form.fgLines.Col()), std::pair(3, 2));
  user.DoubleClickCell(form.fgLines, 3, 2); // the same cell: no cell events
  EXPECT_EQ(form.Take(),
            (Log{"MouseDown 32", "fgLines_Click", "fgLines_MouseUp(1)", "fgLines_DblClick"}));
  user.ClickCell(form.fgLines, 0, 1);               // the header row is not entered
  user.ClickCell(form.fgLines, 1, 1, kRightButton); // right button: no move, no click
  EXPECT_EQ(form.fgLines.Row(), 3);
  EXPECT_EQ(form.Take(), (Log{"MouseDown 01", "fgLines_Click", "fgLines_MouseUp(1)", "MouseDown 11",
                              "fgLines_MouseUp(2)"}));

  // Arrows move the cell unless KeyDown consumes them.
  user.PressKey(keys::kDown);
  EXPECT_EQ(form.Take(), (Log{"fgLines_KeyDown(40)", "fgLines_LeaveCell", "fgLines_EnterCell",
                              "fgLines_KeyUp(40)"}));
  EXPECT_EQ(form.fgLines.Row(), 4);
  form.fgLines.OnKeyDown = [](int& key, int) { key = 0; };
  user.PressKey(keys::kDown);
  EXPECT_EQ(form.fgLines.Row(), 4);

  form.Take(); // a cell out of view is scrolled to first
  form.fgLines.Rows(40);
  user.ClickCell(form.fgLines, 30, 0);
  EXPECT_EQ(form.fgLines.Row(), 30);
  EXPECT_TRUE(form.fgLines.IsCellVisible(30, 0));
  ASSERT_FALSE(form.log.empty());
  EXPECT_EQ(form.log.front(), "fgLines_Scroll");
}

TEST_F(InputEvents, WhatIsDisabledOrHiddenTakesNeitherTheFocusNorInput) {
  form.txtB.SetFocus();
  form.txtB.SetFocus(); // already there: nothing
  EXPECT_EQ(form.Take(), (Log{"txtA_LostFocus", "txtB_GotFocus"}));
  form.cmdOk.Enabled(false);
  form.chkFlag.Visible(false);
  form.fraSearch.Enabled(false); // what a frame holds goes with it
  Control* const refused[] = {&form.cmdOk, &form.chkFlag, &form.lblInfo, &form.txtInFrame};
  for (Control* c : refused)
    EXPECT_EQ(ErrorNumber([&] { c->SetFocus(); }), belvane::err::kInvalidCall) << c->Name();
  form.fraSearch.Enabled(true);
  form.fraSearch.Visible(false);
  for (Control* c : {refused[0], refused[1], refused[3]})
    EXPECT_FALSE(user.Click(*c)) << c->Name();
  EXPECT_TRUE(form.log.empty());
  EXPECT_EQ(form.chkFlag.Value(), kUnchecked);

  form.Enabled(false); // a disabled form takes none either
  EXPECT_FALSE(user.Type("x"));
  EXPECT_FALSE(user.Click(form.txtA));
  form.Enabled(true);
  EXPECT_TRUE(user.Type("x"));

  // Hiding the focused control takes the focus away: keys go nowhere.
  form.Take();
  form.txtB.Visible(false);
  EXPECT_EQ(form.Take(), (Log{"txtB_LostFocus"}));
  EXPECT_EQ(form.ActiveControl(), nullptr);
  EXPECT_FALSE(user.Type("x"));
  form.txtB.Visible(true);
  EXPECT_EQ(form.ActiveControl(), nullptr);
  form.Hide();
  EXPECT_EQ(ErrorNumber([&] { form.txtA.SetFocus(); }), belvane::err::kInvalidCall);
}

TEST_F(InputEvents, TabFollowsTheTabOrderSkippingWhatCannotTakeTheFocus) {
  form.txtA.Text("abc");
  form.txtB.Text("hello");
  form.cmdOk.Enabled(false);
  user.PressKey(keys::kTab);
  EXPECT_TRUE(form.txtB.HasFocus());
  EXPECT_EQ(form.txtB.SelLength(), 5); // tabbing in selects the text
  user.PressKey(keys::kTab);
  EXPECT_TRUE(form.chkFlag.HasFocus()); // the label and the disabled button are skipped
  user.PressKey(keys::kTab, kShiftMask);
  user.PressKey(keys::kTab, kShiftMask);
  EXPECT_TRUE(form.txtA.HasFocus());
  form.lvTypes.TabIndex(-1); // first in the order now
  user.PressKey(keys::kTab, kShiftMask);
  EXPECT_TRUE(form.lvTypes.HasFocus());
}

TEST_F(InputEvents, OptionButtonsOfAGroupTurnEachOtherOffAndSpaceClicksACheckBoxOrButton) {
  form.optKind(1).Value(true);
  EXPECT_EQ(form.log, (Log{"optKind(1)_Click"}));
  form.optInFrame.Value(true); // another container, another group
  user.Click(form.optKind(2));
  EXPECT_FALSE(form.optKind(1).Value());
  EXPECT_TRUE(form.optKind(2).Value());
  EXPECT_TRUE(form.optInFrame.Value());
  form.Take();
  form.optKind(2).Value(true); // already on: no event from code
  EXPECT_TRUE(form.log.empty());
  user.Click(form.optKind(2)); // the user's click still clicks
  EXPECT_EQ(form.log.at(1), "optKind(2)_Click");
  EXPECT_EQ(ErrorNumber([&] { form.optKind(3); }), belvane::err::kSubscript);

  // Space clicks a check box, and a button only when pressed and released on it.
  form.Take();
  form.chkFlag.Value(kChecked);
  form.chkFlag.Value(kChecked);
  EXPECT_EQ(form.Take(), (Log{"chkFlag_Click"}));
  EXPECT_EQ(ErrorNumber([&] { form.chkFlag.Value(3); }), 380);
  user.Click(form.chkFlag);
  EXPECT_EQ(form.chkFlag.Value(), kUnchecked);
  form.Take();
  user.PressKey(keys::kSpace);
  EXPECT_EQ(form.chkFlag.Value(), kChecked);
  EXPECT_EQ(form.Take(), (Log{"chkFlag_KeyDown(32)", "chkFlag_KeyPress(32)", "chkFlag_KeyUp(32)",
                              "chkFlag_Click"}));

  form.txtA.SetFocus();
  form.txtA.OnKeyDown = [this](int& key, int) {
    if (key == keys::kSpace && form.txtA.HasFocus()) form.cmdOk.SetFocus();
  };
  user.PressKey(keys::kSpace); // pressed in the box, released on the button
  EXPECT_EQ(form.Count("cmdOk_Click"), 0);
  user.PressKey(keys::kSpace);
  EXPECT_EQ(form.Count("cmdOk_Click"), 1);
}

// ---- access keys, the form's key preview, resizing ----

TEST_F(InputEvents, AltAndAnAccessKeyWorksItsControlBeforeTheFocusedControlSeesTheKey) {
  form.cmdOk.Caption("&Ok");   // marked in the caption
  form.chkFlag.AccessKey('f'); // given by the form, any case
  form.optKind(2).Caption("Kind &3");
  form.lblInfo.Caption("&Info && more");

  user.PressKey('O', kAltMask);
  EXPECT_TRUE(form.cmdOk.HasFocus());
  EXPECT_EQ(form.Count("cmdOk_Click"), 1);
  EXPECT_EQ(form.Count("txtA_KeyDown(79)"), 0);
  user.PressKey('F', kAltMask);
  EXPECT_EQ(form.chkFlag.Value(), kChecked);
  user.PressKey('3', kAltMask);
  EXPECT_TRUE(form.optKind(2).Value());
  // A label passes the focus on to the next control in the tab order.
  user.PressKey('I', kAltMask);
  EXPECT_TRUE(form.cmdOk.HasFocus());

  // A disabled control's key, or a key no control has, goes to the focused
  // control, and Alt types nothing.
  form.txtA.SetFocus();
  form.chkFlag.Enabled(false);
  form.Take();
  user.PressKey('F', kAltMask);
  user.PressKey('Z', kAltMask);
  EXPECT_EQ(form.log,
            (Log{"txtA_KeyDown(70)", "txtA_KeyUp(70)", "txtA_KeyDown(90)", "txtA_KeyUp(90)"}));
  EXPECT_EQ(form.txtA.Text(), "");
  EXPECT_THROW(form.cmdOk.AccessKey(U'-'), belvane::Error);
}
