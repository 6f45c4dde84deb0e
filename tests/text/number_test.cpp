/*
 * Tests the number text functions: FormatNumber rounds and groups by a pattern, Format reformats
 * only texts that parse as numbers, ParseNumber and IsNumeric accept loosely typed input, and
 * ScopedNumberLocale overrides the separators. Each test installs its own locale first, so
 * expected texts do not depend on the machine's environment.
 */
#include "../error_number.hpp"
#include "text/error.hpp"
#include "text/number.hpp"

#include <gtest/gtest.h>

#include <tuple>

using namespace belvane::text;

namespace {
// The first field is the decimal separator and the second the group separator, as the decimal
// checks below show.
NumberLocale English() { return NumberLocale{".", ","}; }
NumberLocale German() { return NumberLocale{",", "."}; }
} // namespace

// Half away from zero on the shortest decimal form (2.675 is binary
// 2.67499999...), thousands grouped only when the pattern does, no "-0.00".
TEST(FormatNumber, RoundsHalfAwayFromZeroOnShortestDecimalFormAndGroupsByPattern) {
  // Pins the separators for this test; without it the expected "1,000,000.00" texts would follow
  // the environment's locale.
  ScopedNumberLocale loc(English());
  const std::tuple<double, std::string_view, const char*> cases[] = {
      {2.675, kHours, "2.68"},
      {1.005, kHours, "1.01"},
      {0.125, kHours, "0.13"},
      {-2.675, kHours, "-2.68"},
      {2.5, kHours, "2.50"},
      {9.995, kHours, "10.00"},
      {999999.995, kHours, "1,000,000.00"},
      {1.0005, kPrice, "1.001"},
      {0.0004, kPrice, "0.000"},
      {-0.004, kHours, "0.00"},
      {1e-7, kHours, "0.00"},
      {0, kHours, "0.00"},
      {1234567.891, kHours, "1,234,567.89"},
      {1234567.891, kPlain, "1234567.89"},
      {-1234.5, kPrice, "-1,234.500"},
      {1e21, kPlain, "1000000000000000000000.00"}};
  for (const auto& [value, pattern, text] : cases)
    EXPECT_EQ(FormatNumber(value, pattern), text) << value;
  // Format leaves what is no number as it is.
  for (const char* text : {"<Default>", "", "abc"})
    EXPECT_EQ(Format(text, kHours), text);
  // Surrounding spaces are dropped before parsing, so the trimmed number is reformatted.
  EXPECT_EQ(Format(" 2.5 ", kHours), "2.50");
  // kPlain has no grouping, so the parsed group separator disappears from the output.
  EXPECT_EQ(Format("1,234.5", kPlain), "1234.50");
}

TEST(ParseNumber, AcceptsWhatAnEstimatorTypesAndRefusesTheRest) {
  ScopedNumberLocale loc(English());
  const std::pair<const char*, double> good[] = {
      {"1.50", 1.5}, {"1,234.50", 1234.5}, {" -3 ", -3},   {".5", 0.5}, {"-.5", -0.5}, {"+2", 2},
      {"5.", 5},     {"\t7\t", 7},         {"12,34", 1234}};
  for (const auto& [text, value] : good)
    EXPECT_DOUBLE_EQ(*ParseNumber(text), value) << text;
  for (const char* bad : {"", "   ", "abc", "1.2.3", "--1", "+-1", "1 2", "+", "-", ".", ",1", "1,",
                          "1,,2", "1.5,0", "1e5", "$5", "(5)", "5-", "0x10"}) {
    EXPECT_FALSE(IsNumeric(bad)) << bad;
  }
  EXPECT_EQ(belvane::test::ErrorNumber([] { ToDouble("1.2.3"); }), 13);
}

TEST(NumberLocale, TheLocaleSeparatorsAreUsedWhileAScopedOverrideStands) {
  {
    ScopedNumberLocale outer(German());
    EXPECT_EQ(FormatNumber(1234.5, kHours), "1.234,50");
    EXPECT_EQ(Format("1.234,5", kHours), "1.234,50");
    EXPECT_DOUBLE_EQ(*ParseNumber("1.234,5"), 1234.5);
    EXPECT_DOUBLE_EQ(*ParseNumber("2,5"), 2.5);
    EXPECT_FALSE(IsNumeric("2,5,1"));
    // "2.5" is 25 here (a group separator between digits).
    EXPECT_DOUBLE_EQ(*ParseNumber("2.5"), 25);
    {
      ScopedNumberLocale inner(English());
      // The inner scope replaces the outer override until it closes, after which the outer one
      // applies again.
      EXPECT_EQ(CurrentNumberLocale().decimal, ".");
    }
    EXPECT_EQ(CurrentNumberLocale().decimal, ",");
  }
  // Once every scope has closed, the current locale is the environment's again.
  EXPECT_EQ(CurrentNumberLocale().decimal, EnvironmentNumberLocale().decimal);
}
