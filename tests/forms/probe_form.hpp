/*
 * Gives the event tests a form whose controls each record their events as strings in one shared
 * log, so a test can compare the exact order. The constructor wires every control returned by
 * Controls() to the shared logging handlers, then adds the events only some controls have. Tests
 * read the log directly, drain it with Take, or count one entry with Count, and may replace any
 * handler to change behaviour. Design places two controls inside the frame and gives the grid and
 * list view their starting shape.
 */
#pragma once
// A form whose every control logs its events, for checking event order.

#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/runtime.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace belvane::forms::testing {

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
    // Only the controls Controls() returns get the common handlers; the control-specific events
    // wired below are not part of Wire.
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
    // A control whose Index() is 0 or more is named with its index, so element 1 of optKind logs
    // "optKind(1)_Click"; a negative index logs the plain name.
    if (c.Index() >= 0) name += "(" + std::to_string(c.Index()) + ")";
    log.push_back(name + "_" + event);
  }

protected:
  void Design() override {
    txtInFrame.Container(&fraSearch);
    optInFrame.Container(&fraSearch);
    fgLines.Cols(3);
    fgLines.Rows(6);
    // Three columns of 1000 fill the 3000 width exactly, and 7 rows of 240 give the height.
    fgLines.Move(0, 0, 3000, 7 * 240);
    for (int c = 0; c < 3; ++c)
      fgLines.ColWidth(c, 1000);
    lvTypes.AddItem("New(Space)");
    lvTypes.AddItem("Used(U)");
    lvTypes.AddItem("eXchange(X)");
  }

private:
  // Each lambda keeps a reference to c, so c must outlive its handlers; the key handlers log the
  // code without changing it.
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

} // namespace belvane::forms::testing
