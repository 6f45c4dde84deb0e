#pragma once
// The flag cells of the grids: a cell in the flag font holding "R" shows a
// ticked box, one holding "£" an empty box. The editors write them; every
// view of a grid draws them.

#pragma GCC visibility push(default)

namespace belvane::grid {

inline constexpr const char* kTicked = "R";   // a ticked flag
inline constexpr const char* kUnticked = "£"; // an empty flag
inline constexpr const char* kFlagFont = "Wingdings 2";

} // namespace belvane::grid

#pragma GCC visibility pop
