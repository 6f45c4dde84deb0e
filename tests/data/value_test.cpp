/*
 * Tests of Value's conversions, number formatting and ordering. Each conversion failure is checked
 * by the error number it raises through ErrorNumber; locale-dependent cases set their separators
 * with a ScopedNumberLocale for the test's duration.
 */
#include "data/value.hpp"
#include "error_number.hpp"
#include "text/error.hpp"
#include "text/number.hpp"

#include <gtest/gtest.h>

using namespace belvane;
using namespace belvane::data;

using belvane::test::ErrorNumber;

TEST(Value, ConvertsAsAHostExpects) {
  // Decimal point first, group separator second, so "1,234.50" reads as 1234.5.
  text::ScopedNumberLocale loc({".", ","});
  EXPECT_DOUBLE_EQ(Value("1,234.50").ConvertTo(DataType::Double).ToDouble(), 1234.5);
  EXPECT_EQ(Value(2.5).ConvertTo(DataType::VarWChar).ToText(), "2.5");
  EXPECT_EQ(Value(int16_t{1}).ConvertTo(DataType::VarWChar).ToText(), "1");
  EXPECT_EQ(Value(2.5).ConvertTo(DataType::SmallInt).ToInt16(), 2); // half to even
  EXPECT_EQ(Value(3.5).ConvertTo(DataType::SmallInt).ToInt16(), 4);
  EXPECT_EQ(Value("True").ConvertTo(DataType::Boolean), Value(true));
  EXPECT_EQ(Value("0").ConvertTo(DataType::Boolean), Value(false));
  EXPECT_EQ(Value(false).ToText(), "False");
  EXPECT_TRUE(Value().ConvertTo(DataType::Double).IsNull());
  EXPECT_EQ(Value().ToText(), "");
  EXPECT_EQ(ErrorNumber([] { Value("abc").ConvertTo(DataType::Double); }), err::kTypeMismatch);
  EXPECT_EQ(ErrorNumber([] { Value("yes").ConvertTo(DataType::Boolean); }), err::kTypeMismatch);
  // 40000 is above the SmallInt maximum of 32767; 3e10 is likewise beyond the 32-bit Integer
  // range.
  EXPECT_EQ(ErrorNumber([] { Value(40000).ConvertTo(DataType::SmallInt); }), err::kOverflow);
  EXPECT_EQ(ErrorNumber([] { Value(3e10).ConvertTo(DataType::Integer); }), err::kOverflow);
  EXPECT_EQ(ErrorNumber([] { (void)Value().ToDouble(); }), err::kInvalidUseOfNull);
}

TEST(Value, ReadsAndWritesTheDecimalCommaOfTheLocale) {
  text::ScopedNumberLocale loc({",", "."});
  EXPECT_DOUBLE_EQ(Value("2,5").ToDouble(), 2.5);
  EXPECT_EQ(Value(2.5).ToText(), "2,5");
}

TEST(Value, OrdersNullFirstNumbersNumericallyTextsWithoutCase) {
  // Null sorts below any value, even zero.
  EXPECT_TRUE(CompareValues(Value(), Value(0)) < 0);
  EXPECT_TRUE(CompareValues(Value(2), Value(10.0)) < 0);
  EXPECT_TRUE(CompareValues(Value("abc"), Value("ABC")) == 0);
  EXPECT_TRUE(CompareValues(Value("a"), Value("B")) < 0);
  // A number against a text compares numerically, so 12 equals "12".
  EXPECT_TRUE(CompareValues(Value(12), Value("12")) == 0);
  EXPECT_TRUE(CompareValues(Value("10"), Value("9")) < 0); // both texts: as texts
}
