// Numeric options: whole numbers in decimal, within the option's range.
#include "commands.hpp"

#include <fmt/core.h>

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace belvane::cli {

CLI::Validator WholeNumber(long long min, unsigned long long max) {
  const std::string range = fmt::format("{} to {}", min, max);
  return CLI::Validator(
      [min, max, range](std::string& text) -> std::string {
        std::string_view digits = text;
        const bool negative = digits.starts_with('-');
        if (negative || digits.starts_with('+')) digits.remove_prefix(1);
        // Only decimal digits: the option parser would also read 0x10 as
        // 16, and a number past its type's range as the largest it holds.
        unsigned long long magnitude = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        const bool whole = !digits.empty() && end == digits.data() + digits.size() &&
                           digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (!whole && ec != std::errc::result_out_of_range)
          return fmt::format("\"{}\" is not a whole number; give one from {}", text, range);
        const unsigned long long below = min < 0 ? 0ULL - static_cast<unsigned long long>(min) : 0;
        const unsigned long long above = min > 0 ? static_cast<unsigned long long>(min) : 0;
        const bool inRange =
            ec == std::errc() &&
            (negative ? magnitude <= below : magnitude >= above && magnitude <= max);
        if (!inRange)
          return fmt::format("{} is out of range; give a whole number from {}", text, range);
        // What the option parser converts: the number without its sign
        // when that is +, or -0.
        if (!negative || magnitude == 0) text = std::string(digits);
        return {};
      },
      range);
}

} // namespace belvane::cli
