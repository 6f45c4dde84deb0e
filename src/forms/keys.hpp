#pragma once

// What this header declares is the shared library's public surface: exported,
// where everything else is hidden.
#pragma GCC visibility push(default)
// Key codes, shift masks and mouse buttons of the forms runtime. Key codes
// are the desktop's virtual key codes, so a view passes the codes it gets.

namespace belvane::forms {

namespace keys {
inline constexpr int kBack = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kShift = 16;
inline constexpr int kControl = 17;
inline constexpr int kAlt = 18;
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
inline constexpr int kPageUp = 33;
inline constexpr int kPageDown = 34;
inline constexpr int kEnd = 35;
inline constexpr int kHome = 36;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kInsert = 45;
inline constexpr int kDelete = 46;
inline constexpr int kF1 = 112;
inline constexpr int kF2 = 113;
inline constexpr int kF12 = 123;
// A character that has no key of its own on the keyboard layout.
inline constexpr int kPacket = 231;
} // namespace keys

// The Shift argument of key and mouse events.
inline constexpr int kShiftMask = 1;
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

// The Button argument of mouse events.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;
inline constexpr int kMiddleButton = 4;

} // namespace belvane::forms

#pragma GCC visibility pop
