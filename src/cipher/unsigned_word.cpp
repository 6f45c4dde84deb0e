/*
 * Converts a double to an unsigned 32-bit word, raising an overflow error outside 0 to 4294967295.
 */
#include "cipher/unsigned_word.hpp"

#include "text/c_number.hpp"
#include "text/error.hpp"

#include <cmath>

namespace belvane::cipher {

std::uint32_t DoubleToWord(double d) {
  // The negated comparison also refuses NaN.
  if (!(d >= 0.0 && d <= 4294967295.0)) {
    throw Error(err::kOverflow,
                "Overflow: " + text::CNumberText(d) + " is not an unsigned 32-bit value",
                "Belvane.Cipher");
  }
  // nearbyint rounds under the current rounding mode, by default to nearest with ties to even, so
  // 2.5 gives 2.
  return static_cast<std::uint32_t>(std::nearbyint(d));
}

} // namespace belvane::cipher
