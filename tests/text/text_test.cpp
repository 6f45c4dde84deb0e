#include "../error_number.hpp"
#include "text/number.hpp"
#include "text/strings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <random>
#include <tuple>

using namespace belvane::text;
using belvane::test::ErrorNumber;

// Half away from zero on the shortest decimal form (2.675 is binary
// 2.67499999...), thousands grouped only when the pattern does, no "-0.00".
TEST(FormatNumber, RoundsHalfAwayFromZeroOnShortestDecimalFormAndGroupsByPattern) {
  ScopedNumberLocale loc(NumberLocale{".", ","});
  const std::tuple<double, std::string_view, const char*> cases[] = {
      {2.675, kHours, "2.68"},
      {1.005, kHours, "1.01"},
      {0.125, kHours, "0.13"},
      {-2.675, kHours, "-2.68"},
      {9.995, kHours, "10.00"},
      {999999.995, kHours, "1,000,000.00"},
      {1.0005, kPrice, "1.001"},
      {0.0004, kPrice, "0.000"},
      {-0.004, kHours, "0.00"},
      {-0.5, kHours, "-0.50"},
      {1e-7, kHours, "0.00"},
      {1234567.891, kHours, "1,234,567.89"},
      {1234567.891, kPlain, "1234567.89"},
      {-1234.5, kPrice, "-1,234.500"},
      {1e21, kPlain, "1000000000000000000000.00"}};
  for (const auto& [value, pattern, text] : cases)
    EXPECT_EQ(FormatNumber(value, pattern), text) << value;
  // Format leaves what is no number as it is.
  for (const char* text : {"<Default>", "", "abc"})
    EXPECT_EQ(Format(text, kHours), text);
  EXPECT_EQ(Format(" 2.5 ", kHours), "2.50");
  EXPECT_EQ(Format("1,234.5", kPlain), "1234.50");
}

TEST(ParseNumber, AcceptsWhatAnEstimatorTypesAndRefusesTheRest) {
  ScopedNumberLocale loc(NumberLocale{".", ","});
  const std::pair<const char*, double> good[] = {
      {"1.50", 1.5}, {"1,234.50", 1234.5}, {" -3 ", -3},
      {".5", 0.5},   {"-.5", -0.5},        {"+2", 2},
      {"5.", 5},     {"\t7\t", 7},         {"1234,567", 1234567}};
  for (const auto& [text, value] : good)
    EXPECT_DOUBLE_EQ(*ParseNumber(text), value) << text;
  // Exactly the double the C++ library reads, sign and last bit too.
  for (std::string_view text : {"0.1", "2.675", "98765.4321", "9007199254740993", "-0", "-12.5"}) {
    double exact = 0;
    std::from_chars(text.data(), text.data() + text.size(), exact);
    EXPECT_EQ(std::bit_cast<uint64_t>(ParseNumber(text).value_or(1)),
              std::bit_cast<uint64_t>(exact))
        << text;
  }
  for (const char* bad : {"", "   ", "abc", "1.2.3", "--1", "+-1", "1 2", "+", "-", ".", ",1", "1,",
                          "1,,2", "1.5,0", "1e5", "$5", "(5)", "5-", "0x10"}) {
    EXPECT_FALSE(IsNumeric(bad)) << bad;
  }
  // A group separator off a group boundary: "1,5" is not fifteen.
  for (const char* bad : {"1,5", "12,34", "1,2345", "1,234,56", ",123"})
    EXPECT_FALSE(IsNumeric(bad)) << bad;
  EXPECT_EQ(ErrorNumber([] { ToDouble("1.2.3"); }), 13);
}

// Every formatted number of up to 15 digits is told to be in its shown form
// from its characters, and a text so told is what formatting its number
// gives (texts near a shown one: zeros, signs, separators moved), in both
// locales' separators.
TEST(FormatNumber, ShownFormsAreToldFromTheirCharacters) {
  std::mt19937_64 random(7);
  const std::string_view patterns[] = {kHours, kPrice, kPlain, "0", "#,##0", "000.0"};
  for (const NumberLocale& locale : {NumberLocale{".", ","}, NumberLocale{",", "."}}) {
    ScopedNumberLocale use(locale);
    for (int k = 0; k < 30000; ++k) {
      const std::string_view pattern = patterns[k % std::size(patterns)];
      const double value = std::ldexp(static_cast<double>(random() % 4000001) - 2000000,
                                      static_cast<int>(random() % 50) - 25);
      const std::string shown = FormatNumber(value, pattern);
      const auto digits =
          std::count_if(shown.begin(), shown.end(), [](char c) { return c >= '0' && c <= '9'; });
      ASSERT_EQ(IsShownForm(shown, pattern), digits <= 15) << shown << " " << pattern;
      std::string moved = shown;
      if (const size_t at = moved.find(locale.group);
          at != std::string::npos && at + 1 < moved.size())
        std::swap(moved[at], moved[at + 1]);
      for (const std::string& near :
           {"0" + shown, "-" + shown, shown + "0", shown.substr(1),
            shown.substr(0, shown.size() - 1), moved, "-0" + locale.decimal + "00"}) {
        if (IsShownForm(near, pattern)) {
          ASSERT_EQ(FormatNumber(ParseNumber(near).value(), pattern), near) << pattern;
        }
      }
    }
  }
}

TEST(NumberLocale, TheLocaleSeparatorsAreUsedWhileAScopedOverrideStands) {
  {
    ScopedNumberLocale outer(NumberLocale{",", "."});
    EXPECT_EQ(FormatNumber(1234.5, kHours), "1.234,50");
    EXPECT_EQ(Format("1.234,5", kHours), "1.234,50");
    EXPECT_DOUBLE_EQ(*ParseNumber("1.234,5"), 1234.5);
    EXPECT_DOUBLE_EQ(*ParseNumber("2,5"), 2.5);
    EXPECT_FALSE(IsNumeric("2,5,1"));
    // "1.25" is no number here, never 125.
    EXPECT_FALSE(IsNumeric("1.25"));
    EXPECT_DOUBLE_EQ(*ParseNumber("12.345.678"), 12345678);
    {
      ScopedNumberLocale inner(NumberLocale{".", ","});
      EXPECT_EQ(CurrentNumberLocale().decimal, ".");
    }
    EXPECT_EQ(CurrentNumberLocale().decimal, ",");
  }
  EXPECT_EQ(CurrentNumberLocale().decimal, EnvironmentNumberLocale().decimal);
}

TEST(Trim, DropsSpacesOnlyAndCaseTakesAsciiAndLatin1Letters) {
  EXPECT_EQ(Trim("  FORD  "), "FORD");
  EXPECT_EQ(LTrim("  a b "), "a b ");
  EXPECT_EQ(RTrim("  a b "), "  a b");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim("\tx\t"), "\tx\t");

  EXPECT_EQ(UCase("mtaz 3rd"), "MTAZ 3RD");
  EXPECT_EQ(UCase("crème brûlée ÿ"), "CRÈME BRÛLÉE Ÿ");
  EXPECT_EQ(LCase("CRÈME Ÿ"), "crème ÿ");
  EXPECT_EQ(UCase("÷ß€"), "÷ß€"); // not letters with a Latin-1 upper case
  EXPECT_TRUE(EqualsNoCase("Bonnet", "BONNET"));
  EXPECT_TRUE(EqualsNoCase("Pare-Chocs Avant é", "PARE-CHOCS AVANT É"));
  EXPECT_TRUE(EqualsNoCase("été", "ÉTÉ")); // a letter beyond ASCII first
  EXPECT_FALSE(EqualsNoCase("bonnet", "bonnets"));
  EXPECT_FALSE(EqualsNoCase("[", "{")); // differ by 0x20 but are not letters
}

TEST(Cp1252, EveryByteRoundTripsTheHighCodesMapAndWhatItCannotHoldIsRefused) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80\xA3\x92"), "€£\u2019");
  EXPECT_EQ(Utf8ToCp1252("L/H Guard £5 – €"), "L/H Guard \xA3"
                                              "5 \x96 \x80");
  EXPECT_FALSE(TryUtf8ToCp1252("Ω").has_value());
  EXPECT_FALSE(TryUtf8ToCp1252("\xC3").has_value());         // truncated
  EXPECT_FALSE(TryUtf8ToCp1252("\xC0\xAF").has_value());     // overlong
  EXPECT_FALSE(TryUtf8ToCp1252("\xED\xA0\x80").has_value()); // surrogate
  std::string why;
  EXPECT_EQ(ErrorNumber([] { Utf8ToCp1252("abc漢"); }, &why), 5);
  EXPECT_NE(why.find("U+6F22"), std::string::npos) << why;
  EXPECT_NE(why.find("offset 3"), std::string::npos) << why;
}

// The search scans sixteen start positions at a time, then the last ones in
// place: every length and match position must agree with a plain upper-case
// search, whatever lies around the text (the needle itself here). Bytes of
// other characters never match an ASCII needle.
TEST(NoCaseFinder, AgreesWithAnUpperCaseSearchAndOtherCharactersNeverMatchAnAsciiNeedle) {
  const std::string needles[] = {"B",   "BU",          "BUMPER", "41",
                                 "L/H", "TAILGATE 41", "-7",     "REAR BUMPER BAR COVER"};
  auto in = [](const std::string& needle, const std::string& hay) {
    const NoCaseFinder f(needle);
    std::string pad = needle + needle + needle + needle + needle + needle + needle + needle;
    const std::string before = pad + hay, after = hay + pad;
    EXPECT_EQ(f.In(std::string_view(before).substr(pad.size()), before), f.In(hay)) << hay;
    EXPECT_EQ(f.In(std::string_view(after).substr(0, hay.size()), after), f.In(hay)) << hay;
    return f.In(hay);
  };
  // Filler that shares letters with the needles.
  const std::string filler = "bumpertailgtebumpertailgtebumpertailgtebumpertailgte";
  for (const std::string& needle : needles) {
    for (size_t length = 0; length <= 40; ++length) {
      for (size_t at = 0; at + needle.size() <= length; ++at) {
        // The needle in mixed case at `at`.
        std::string hay = filler.substr(0, length);
        for (size_t k = 0; k < needle.size(); ++k)
          hay[at + k] = static_cast<char>(k % 2 ? std::tolower(needle[k]) : needle[k]);
        const bool expected = UCase(hay).find(needle) != std::string::npos;
        ASSERT_EQ(in(needle, hay), expected) << needle << " in " << hay;
        // A text holding the needle has every bit of the needle's signature.
        const std::uint64_t wanted = NoCaseSignature(needle);
        ASSERT_TRUE(!expected || (NoCaseSignature(hay) & wanted) == wanted) << needle << hay;
      }
      // No match anywhere: the needle's first and last bytes alone, and a
      // near miss in the last position.
      std::string miss(length, 'x');
      if (length >= needle.size() && needle.size() > 1) {
        miss.replace(length - needle.size(), needle.size(), needle);
        miss[length - 1] = '#';
      }
      ASSERT_EQ(in(needle, miss), UCase(miss).find(needle) != std::string::npos)
          << needle << " in " << miss;
    }
  }
  // So do long texts, and texts with other characters, signed on another path.
  for (const std::string& needle : needles) {
    const std::uint64_t wanted = NoCaseSignature(needle);
    for (const std::string& hay : {filler + filler + filler + filler + filler + LCase(needle),
                                   "\u00e9" + filler + LCase(needle) + "\u00c9"})
      EXPECT_EQ(NoCaseSignature(hay) & wanted, wanted) << needle << " in " << hay;
  }
  EXPECT_EQ(std::popcount(NoCaseSignature("qqqqqqqq")), 1);
  // 0xC1 | 0x20 is 0xE1 and "Á" folds to nothing ASCII: only real letters
  // match, whatever bit 0x20 does to other bytes.
  EXPECT_FALSE(NoCaseFinder("A").In("\xC3\x81\xC3\xA1"));
  EXPECT_FALSE(NoCaseFinder("`").In("@@@@@@@@@@@@@@@@@@@@"));
  EXPECT_FALSE(NoCaseFinder("{").In("[[[[[[[[[[[[[[[[[[[["));
}
