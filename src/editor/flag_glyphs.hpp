#pragma once
// The flag cells of both editors: "R" for a ticked box and "£" for an empty
// one, drawn in the flag font where the two characters show as boxes.

#include "grid/flag_glyphs.hpp"

#include <string>

namespace belvane::editor {

using grid::kFlagFont;
using grid::kTicked;
using grid::kUnticked;
inline constexpr double kFlagFontSize = 12;

// "R" gives "£", "£" gives "R", anything else "".
std::string ToggleFlagGlyph(const std::string& glyph);
// "R" gives "Yes", "£" gives "No", anything else "" (for tool tips).
std::string FlagGlyphToYesNo(const std::string& glyph);

} // namespace belvane::editor
