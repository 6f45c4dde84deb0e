/*
 * Checks how a shown probe form's text box edits its text under simulated keys, and how code-set
 * text differs from typed text.
 */
#include "forms/keys.hpp"
#include "forms/simulated_user.hpp"
#include "probe_form.hpp"

#include <gtest/gtest.h>

using namespace belvane::forms;
using belvane::forms::testing::ProbeForm;

namespace {
// Every test starts from a reset runtime and a freshly shown form, and box() is always txtA.
class TextBoxEditing : public ::testing::Test {
protected:
  void SetUp() override {
    ThreadHeadlessRuntime().Reset();
    form.Show();
  }
  TextBox& box() { return form.txtA; }
  ProbeForm form;
  SimulatedUser user;
};
} // namespace

TEST_F(TextBoxEditing, KeysEditTheSelectionOrOneCharacterCountingCharactersOfUtf8) {
  box().Text("h£llo");
  box().SelStart(1);
  box().SelLength(3);
  EXPECT_EQ(box().SelText(), "£ll");
  // Positions count characters, not bytes, so "£ll" starts at 1 though "£" takes two bytes; typing
  // "XY" over it gives "hXYo" with the caret at 3, Back then removes "Y" and Delete removes "o".
  user.Type("XY"); // typing replaces the selection
  EXPECT_EQ(box().Text(), "hXYo");
  EXPECT_EQ(box().SelStart(), 3);
  EXPECT_EQ(box().SelLength(), 0);
  user.PressKey(keys::kBack);
  user.PressKey(keys::kDelete);
  EXPECT_EQ(box().Text(), "hX");

  box().Text("£5é€");
  EXPECT_EQ(box().Length(), 4);
  // A start past the end is clamped: 10 becomes 4, the length of "£5é€".
  box().SelStart(10);
  EXPECT_EQ(box().SelStart(), 4);
  user.PressKey(keys::kLeft, kShiftMask);
  user.PressKey(keys::kLeft, kShiftMask);
  EXPECT_EQ(box().SelText(), "é€");
  // Left collapses the selection to 2, Right moves to 3; Left again puts the caret after "5" so
  // Back removes it.
  user.PressKey(keys::kLeft); // collapses to the selection's start
  user.PressKey(keys::kRight);
  EXPECT_EQ(box().SelStart(), 3);
  EXPECT_EQ(box().SelLength(), 0);
  user.PressKey(keys::kLeft);
  user.PressKey(keys::kBack); // removes "5"
  EXPECT_EQ(box().Text(), "£é€");
  user.PressKey(keys::kBack);
  user.PressKey(keys::kBack); // at the start: nothing
  EXPECT_EQ(box().Text(), "é€");
  user.PressKey(keys::kEnd, kShiftMask);
  user.PressKey(keys::kDelete); // the selection
  EXPECT_EQ(box().Text(), "");
}

TEST_F(TextBoxEditing, MaxLengthLimitsTypingNotCodeAndSettingTextFiresChangeOnlyWhenItDiffers) {
  box().MaxLength(3);
  user.Type("abcd");
  EXPECT_EQ(box().Text(), "abc");
  box().SelStart(1);
  box().SelLength(1);
  // The replaced character frees one place, so the text stays at three and "Z" is accepted.
  user.Type("Z"); // replacing keeps the length
  EXPECT_EQ(box().Text(), "aZc");
  box().Text("longer than three");
  EXPECT_EQ(box().Text(), "longer than three");

  int changes = 0;
  box().OnChange = [&changes] { ++changes; };
  box().Text("abc");
  box().SelStart(3);
  // The same text fires no Change and keeps the caret at 3, while a different text fires Change
  // and puts the caret back at 0.
  box().Text("abc");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(box().SelStart(), 3);
  box().Text("xyz");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(box().SelStart(), 0);
  user.PressKey(keys::kEnter); // a single-line box types nothing for Enter
  user.PressKey(keys::kEscape);
  EXPECT_EQ(box().Text(), "xyz");
  box().Locked(true);
  user.Type("q");
  EXPECT_EQ(box().Text(), "xyz");
}
