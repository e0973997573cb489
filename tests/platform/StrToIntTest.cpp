// StrToInt: the integers it reads from the width field's text, and the texts it refuses.
#include "platform/StrToInt.h"
#include "platform/Exceptions.h"
#include "tests/TestKit.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct StrToIntCase {
    const char* name;
    const char* text;
    std::optional<std::int32_t> value; // empty: the text is no integer
};

// Quotes the text in gtest's output for a failing row, so that texts such as "200 ", " " or ""
// stay visible: "200 " prints as '200 '.
void PrintTo(const StrToIntCase& c, std::ostream* os) {
    *os << "'" << c.text << "'";
}

class StrToIntTest : public testing::TestWithParam<StrToIntCase> {};

// A row with a value must convert to exactly that value. A row without one must throw
// EConvertError whose message quotes the whole text, for example "'200px' is not a valid integer
// value".
TEST_P(StrToIntTest, ConvertsOrRefusesWithTheWholeText) {
    const StrToIntCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value);
        return;
    }
    testkit::ExpectThrows<EConvertError>(
        [&] { StrToInt(c.text); }, std::string("'") + c.text + "' is not a valid integer value");
}

// The rows expect the following. Decimal text may have leading spaces and one sign. A leading $,
// 0x, 0X or x marks hexadecimal. Hexadecimal is read as a 32-bit pattern, so $80000000 gives
// INT32_MIN and $FFFFFFFF gives -1. Decimal outside the int32 range is refused, and so are a
// trailing space, a leading tab, a unit and an exponent.
INSTANTIATE_TEST_SUITE_P(
    WidthField, StrToIntTest,
    testing::Values(
        StrToIntCase{"Decimal", "200", 200}, StrToIntCase{"LeadingSpaces", "   200", 200},
        StrToIntCase{"Plus", "+200", 200}, StrToIntCase{"Minus", "-200", -200},
        StrToIntCase{"Dollar", "$C8", 200}, StrToIntCase{"ZeroX", "0xc8", 200},
        StrToIntCase{"ZeroXUpper", "0XC8", 200}, StrToIntCase{"X", "xC8", 200},
        StrToIntCase{"MinusDollar", "-$C8", -200}, StrToIntCase{"Zero", "0", 0},
        StrToIntCase{"LeadingZeros", "007", 7}, StrToIntCase{"Largest", "2147483647", 2147483647},
        StrToIntCase{"Smallest", "-2147483648", INT32_MIN},
        StrToIntCase{"DollarLargest", "$7FFFFFFF", INT32_MAX},
        StrToIntCase{"DollarSmallest", "$80000000", INT32_MIN},
        StrToIntCase{"DollarAllOnes", "$FFFFFFFF", -1},
        StrToIntCase{"PastLargest", "2147483648", std::nullopt},
        StrToIntCase{"PastSmallest", "-2147483649", std::nullopt},
        StrToIntCase{"DollarPast32Bits", "$100000000", std::nullopt},
        StrToIntCase{"Huge", "99999999999999999999999", std::nullopt},
        StrToIntCase{"TrailingSpace", "200 ", std::nullopt},
        StrToIntCase{"Unit", "200px", std::nullopt}, StrToIntCase{"Exponent", "2e2", std::nullopt},
        StrToIntCase{"Empty", "", std::nullopt}, StrToIntCase{"Space", " ", std::nullopt},
        StrToIntCase{"LeadingTab", "\t200", std::nullopt},
        StrToIntCase{"PlusAlone", "+", std::nullopt},
        StrToIntCase{"DollarAlone", "$", std::nullopt},
        StrToIntCase{"ZeroXAlone", "0x", std::nullopt},
        StrToIntCase{"TwoSigns", "+-1", std::nullopt},
        StrToIntCase{"DollarNoDigit", "$G", std::nullopt},
        StrToIntCase{"Letters", "abc", std::nullopt}),
    testkit::RowName());

} // namespace
