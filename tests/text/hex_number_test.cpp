/*
 * Pins down how hex numbers are read from UTF-16 text and appended to wide and narrow text.
 * Reading follows strtol in base 16, but clamps to 32 bits and stops at the end of the view; text
 * without a number gives 0. Appending follows printf's zero-filled hex. Both run from tables of
 * cases, so a new rule is a new row.
 */
#include "text/hex_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace text {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct ReadCase {
    const char* name;
    std::u16string_view text;
    std::size_t position;
    std::int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failure would print the case as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadHexNumberAtTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadHexNumberAtTest, ReadsLikeStrtolBase16ClampedToInt32) {
    EXPECT_EQ(ReadHexNumberAt(GetParam().text, GetParam().position), GetParam().expected);
}

// A sign must touch its number, so "- 5" gives 0. "0x" without a digit after it also reads as 0.
// 80000000 is one above the largest value and -0x80000001 one below the smallest, so both clamp. A
// position at or past the end gives 0 rather than reading outside the text.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadHexNumberAtTest,
    testing::Values(
        ReadCase{"PrefixedMixedCase", u"0x1F", 0, 0x1f},
        ReadCase{"UpperPrefixAndPlus", u"+0X10", 0, 0x10},
        ReadCase{"BareDigitsStopAtNonDigit", u"1a2 3", 1, 0xa2},
        ReadCase{"BlanksSkipped", u" \t\r\n0xab", 0, 0xab}, ReadCase{"MinusOne", u"-1", 0, -1},
        ReadCase{"SignThenBlankIsNoNumber", u"- 5", 0, 0}, ReadCase{"NoDigit", u"zz", 0, 0},
        ReadCase{"OnlyBlanks", u"   ", 0, 0}, ReadCase{"PrefixWithoutDigitsIsZero", u"0x", 0, 0},
        ReadCase{"PrefixBeforeNonDigitIsZero", u"0xg1", 0, 0},
        ReadCase{"LargestInt32", u"7fffffff", 0, kMax},
        ReadCase{"AboveRangeClamped", u"80000000", 0, kMax},
        ReadCase{"ManyDigitsClamped", u"ffffffffffffffffffffffff", 0, kMax},
        ReadCase{"SmallestInt32", u"-80000000", 0, kMin},
        ReadCase{"BelowRangeClamped", u"-0x80000001", 0, kMin},
        ReadCase{"PositionAtEnd", u"12", 2, 0}, ReadCase{"PositionPastEnd", u"12", 99, 0}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Digits follow directly after each view in memory. Reading on would give 0x12345 instead of 0x12,
// and 7 instead of 0.
TEST(ReadHexNumberAtTest, StopsAtTheViewsEndNotAtATerminator) {
    const std::u16string_view full = u"12345";
    EXPECT_EQ(ReadHexNumberAt(full.substr(0, 2), 0), 0x12);
    EXPECT_EQ(ReadHexNumberAt(std::u16string_view(u"0x7", 2), 0), 0);
}

// minDigits pads but does not cut: 0x10000 with 4 still prints five digits.
struct AppendCase {
    std::uint32_t value;
    int minDigits;
    bool upperCase;
    std::u16string_view expected;
};

TEST(AppendHexTest, PrintsLikePrintfZeroFilledHexInEitherText) {
    const AppendCase cases[] = {
        {0, 2, false, u"00"},
        {0xa, 2, false, u"0a"},
        {0x3ff, 4, true, u"03FF"},
        {0x10000, 4, true, u"10000"},
        {0xffffffff, 2, false, u"ffffffff"},
        {0xabcdef, 0, true, u"ABCDEF"},
    };
    for (const AppendCase& c : cases) {
        // The leading x shows that the number is appended and the existing text kept.
        std::u16string out = u"x";
        AppendHex(out, c.value, c.minDigits, c.upperCase);
        EXPECT_EQ(out, u"x" + std::u16string(c.expected)) << "value " << c.value;
        std::string narrow = "x";
        AppendHex(narrow, c.value, c.minDigits, c.upperCase);
        EXPECT_EQ(std::u16string(narrow.begin(), narrow.end()), out) << "value " << c.value;
    }
}

}  // namespace
}  // namespace text
