/*
 * Shows the editors' key reference and answers a window's F1, Ctrl+Z and Ctrl+Y. WindowKeyOf names
 * the key pressed, and AnswerWindowKey picks the window's action for it, consumes the key and runs
 * the action.
 */
#include "editor/keys_help.hpp"

#include "forms/control.hpp"
#include "forms/keys.hpp"
#include "forms/runtime.hpp"

#include <string>

namespace belvane::editor {

namespace {
constexpr std::string_view kWindowKeys =
    "ANYWHERE IN THE WINDOW\r\n"
    "Tab, Shift+Tab: the next or previous control.\r\n"
    "Alt and an underlined letter: that button, option or list.\r\n"
    "Ctrl+Z: takes back the last deletion; Ctrl+Y: deletes it again.\r\n"
    "F1 or Alt+H: these keys.\r\n"
    "Alt+C: Close, keeping the changes; the window's close box asks.\r\n"
    "The window can be made larger or maximised.";
} // namespace

void ShowKeysHelp(std::string_view title, std::string_view editorLines) {
  std::string text(editorLines);
  text += "\r\n\r\n";
  text += kWindowKeys;
  forms::MsgBox(text, forms::msgbox::kInformation, title);
}

WindowKey WindowKeyOf(int keyCode, int shift, const forms::Control* focused) {
  // F1 counts only with no modifier held.
  if (keyCode == forms::keys::kF1 && shift == 0) return WindowKey::kHelp;
  // The shift state must be Ctrl alone, so Ctrl+Shift+Z is no undo.
  if (shift != forms::kCtrlMask || (keyCode != 'Z' && keyCode != 'Y')) return WindowKey::kNone;
  // In a text box these keys stay the box's own.
  if (focused && focused->Kind() == forms::ControlKind::TextBox) return WindowKey::kNone;
  return keyCode == 'Z' ? WindowKey::kUndo : WindowKey::kRedo;
}

void AnswerWindowKey(int& keyCode, int shift, const forms::Control* focused, bool editing,
                     const WindowKeyActions& actions) {
  const std::function<void()>* action = nullptr;
  switch (WindowKeyOf(keyCode, shift, focused)) {
  case WindowKey::kHelp:
    action = &actions.help;
    break;
  case WindowKey::kUndo:
    // Undo and redo are dropped while not editing; F1 is answered in any mode.
    action = editing ? &actions.undo : nullptr;
    break;
  case WindowKey::kRedo:
    action = editing ? &actions.redo : nullptr;
    break;
  case WindowKey::kNone:
    break;
  }
  // With no action, or an empty function, keyCode is left alone and the control still gets the
  // key.
  if (!action || !*action) return;
  // Cleared before the action runs, so the key stays consumed even when the action throws.
  keyCode = 0;
  (*action)();
}

} // namespace belvane::editor
