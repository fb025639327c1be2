/*
 * Checks how reply texts from the board are decoded into a BoardStateRecord and how an ADC value
 * is formatted for display. Each decode case starts from a record filled with a marker value,
 * decodes one text, and compares both the returned form and the whole record with what is
 * expected. The helpers build that expected record from the same marker, changing just the members
 * that the form stores. This way a missed number and a write to a member of another form both fail
 * the comparison.
 */
#include "protocol/reply_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace protocol {

// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup in
// the record's own namespace; inside, a failure would not use it. std::hex stays in force for the
// numbers that follow, and a negative one prints as its unsigned bits, so -1 shows as ffffffff.
void PrintTo(const BoardStateRecord& r, std::ostream* os) {
    *os << std::hex << "{B levels 0x" << r.m_nPortBLevels << ", B dirs 0x" << r.m_nPortBDirections
        << ", B fourth 0x" << r.m_nPortBFourth << ", B third 0x" << r.m_nPortBThird
        << ", C levels 0x" << r.m_nPortCLevels << ", C dirs 0x" << r.m_nPortCDirections
        << ", C third 0x" << r.m_nPortCThird << ", ADC 0x" << r.m_nAdcValue << ", ADC second 0x"
        << r.m_nAdcSecond << "}";
}

namespace {

// Every member starts at a value no reply below carries, so a member that a form must not
// touch shows up when it changes.
constexpr std::int32_t kUntouched = 0x5555;
constexpr BoardStateRecord kBefore{kUntouched, kUntouched, kUntouched, kUntouched, kUntouched,
                                   kUntouched, kUntouched, kUntouched, kUntouched};

// Parameters follow the order of the numbers in the reply, third before fourth, while the record
// declares the fourth first. All are plain integers, so swapped arguments would still compile. The
// two ADC members keep the marker.
BoardStateRecord PortState(std::int32_t bLevels, std::int32_t bDirections, std::int32_t bThird,
                           std::int32_t bFourth, std::int32_t cLevels, std::int32_t cDirections,
                           std::int32_t cThird) {
    BoardStateRecord r = kBefore;
    r.m_nPortBLevels = bLevels;
    r.m_nPortBDirections = bDirections;
    r.m_nPortBThird = bThird;
    r.m_nPortBFourth = bFourth;
    r.m_nPortCLevels = cLevels;
    r.m_nPortCDirections = cDirections;
    r.m_nPortCThird = cThird;
    return r;
}

// The seven port members keep the marker, so an ADC reply that changed one would fail.
BoardStateRecord Adc(std::int32_t value, std::int32_t second) {
    BoardStateRecord r = kBefore;
    r.m_nAdcValue = value;
    r.m_nAdcSecond = second;
    return r;
}

// Takes the numbers in reply order: ADC, port B, port C. An input reply carries levels but no
// directions, so those members and the second ADC number keep the marker.
BoardStateRecord Input(std::int32_t adc, std::int32_t bLevels, std::int32_t cLevels) {
    BoardStateRecord r = kBefore;
    r.m_nAdcValue = adc;
    r.m_nPortBLevels = bLevels;
    r.m_nPortCLevels = cLevels;
    return r;
}

// `after` is the complete record, not just the changed members. For ReplyForm::None it is kBefore,
// which shows that a rejected text leaves the record alone.
struct DecodeCase {
    const char* name;
    std::u16string_view text;
    ReplyForm form;
    BoardStateRecord after;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeReplyTest : public testing::TestWithParam<DecodeCase> {};

// Numbers are hexadecimal, with or without 0x, and are read from fixed positions, whatever stands
// between them. In "b = 0x10,0x20,0x30,0x40c" the number at 19 runs on through the "c" at 23 and
// gives 0x40c, while that same "c" still marks the form. A position past the end or without a
// digit stores 0, so "adc" alone gives two zeros instead of keeping the old values. Numbers too
// large for 32 bits are clamped: 123456789 becomes the largest value and -fffffffff the smallest.
TEST_P(DecodeReplyTest, RecognisesTheFormAndStoresItsNumbers) {
    BoardStateRecord state = kBefore;
    EXPECT_EQ(DecodeReply(GetParam().text, state), GetParam().form);
    EXPECT_EQ(state, GetParam().after);
}

// Positions: port-state 0 "b", 4, 9, 14, 19, 23 "c", 27, 32, 37; ADC 6, 16; input 8, 18, 26.
//                          0         1         2         3         4
//                          01234567890123456789012345678901234567890
INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeReplyTest,
    testing::Values(
        DecodeCase{"PortState", u"b = 0x10,0x20,0x30, 40 c = 0x05,0x06,0x07", ReplyForm::PortState,
                   PortState(0x10, 0x20, 0x30, 0x40, 0x05, 0x06, 0x07)},
        DecodeCase{"PortStateDigitAfterNumberIsPartOfIt",
                   u"b = 0x10,0x20,0x30,0x40c = 0x05,0x06,0x07", ReplyForm::PortState,
                   PortState(0x10, 0x20, 0x30, 0x40c, 0x05, 0x06, 0x07)},
        DecodeCase{"PortStateFourDigitsAtTwoDigitPlaceStoredWhole",
                   u"b   1234 0x20 0x30  40 c   0x05 0x06 0x07", ReplyForm::PortState,
                   PortState(0x1234, 0x20, 0x30, 0x40, 0x05, 0x06, 0x07)},
        DecodeCase{"PortStateNonDigitsAtPositionsGiveZero",
                   u"b....x....x....x....x..c...x....x....x", ReplyForm::PortState,
                   PortState(0, 0, 0, 0, 0, 0, 0)},
        DecodeCase{"PortStateEndingAtC", u"b = 0x10,0x20,0x30, 40 c", ReplyForm::PortState,
                   PortState(0x10, 0x20, 0x30, 0x40, 0, 0, 0)},
        DecodeCase{"PortStateCutInsideANumber", u"b = 0x10,0x20,0x30, 40 c = 0x05,0x6",
                   ReplyForm::PortState, PortState(0x10, 0x20, 0x30, 0x40, 0x05, 0x6, 0)},
        DecodeCase{"CapitalCAt23NotDecoded", u"b = 0x10,0x20,0x30, 40 C = 0x05,0x06,0x07",
                   ReplyForm::None, kBefore},
        DecodeCase{"BWithoutCAt23NotDecoded", u"b = 0x10,0x20,0x30, 40  c= 0x05,0x06,0x07",
                   ReplyForm::None, kBefore},
        DecodeCase{"BEndingBefore23NotDecoded", u"b = 0x10,0x20", ReplyForm::None, kBefore},
        DecodeCase{"Adc", u"adc v=0x03ff ch=0x0a", ReplyForm::Adc, Adc(0x3ff, 0x0a)},
        DecodeCase{"AdcFollowedByAnyCharacter", u"adc-->1f     -->7", ReplyForm::Adc,
                   Adc(0x1f, 0x7)},
        DecodeCase{"AdcBlanksBeforeNumbers", u"adc     3ff      b", ReplyForm::Adc,
                   Adc(0x3ff, 0xb)},
        DecodeCase{"AdcMinusOne", u"adc v=-1", ReplyForm::Adc, Adc(-1, 0)},
        DecodeCase{"AdcOverRangeClamped", u"adc v=123456789 -fffffffff", ReplyForm::Adc,
                   Adc(std::numeric_limits<std::int32_t>::max(),
                       std::numeric_limits<std::int32_t>::min())},
        DecodeCase{"AdcEndingBeforeSecondNumber", u"adc v=0x03ff", ReplyForm::Adc, Adc(0x3ff, 0)},
        DecodeCase{"AdcAlone", u"adc", ReplyForm::Adc, Adc(0, 0)},
        DecodeCase{"AdcCapitalsNotDecoded", u"ADC v=0x03ff ch=0x0a", ReplyForm::None, kBefore},
        DecodeCase{"AdcOneCapitalNotDecoded", u"Adc v=0x03ff ch=0x0a", ReplyForm::None, kBefore},
        DecodeCase{"Input", u"inp adc=0x03ff rb=0xf0 rc=0x0f", ReplyForm::Input,
                   Input(0x3ff, 0xf0, 0x0f)},
        DecodeCase{"InputEndingBeforePortC", u"inp adc=0x03ff rb=0xf0", ReplyForm::Input,
                   Input(0x3ff, 0xf0, 0)},
        DecodeCase{"InputAlone", u"inp", ReplyForm::Input, Input(0, 0, 0)},
        DecodeCase{"InputCapitalsNotDecoded", u"INP adc=0x03ff rb=0xf0 rc=0x0f", ReplyForm::None,
                   kBefore},
        DecodeCase{"BlankBeforeInputNotDecoded", u" inp adc=0x03ff rb=0xf0 rc=0x0f",
                   ReplyForm::None, kBefore},
        DecodeCase{"VersionLine", u"v 1.0", ReplyForm::None, kBefore},
        DecodeCase{"Empty", u"", ReplyForm::None, kBefore}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(DecodeReplyTest, NeverReadsPastTheTextsEnd) {
    // The characters after the view's end would be read as numbers if the decoder ran past it.
    const std::u16string backing = u"inp adc=0x03ff rb=0xf0 rc=0x0f";
    BoardStateRecord state = kBefore;
    // Eighteen characters end the view right after "rb=", so the port B position, 18, is the first
    // one outside it. A decoder that relied on a terminator would go on into the backing string
    // and store 0xf0 and 0x0f instead of zeros.
    EXPECT_EQ(DecodeReply(std::u16string_view(backing).substr(0, 18), state), ReplyForm::Input);
    EXPECT_EQ(state, Input(0x3ff, 0, 0));
}

// Four digits are a least width: 0xabc is padded to 0x0ABC, while 0x10000 keeps its fifth digit.
// Negative values show their 32-bit pattern, so -1 gives 0xFFFFFFFF. The digits are upper case,
// unlike those in the commands sent to the board, but the "x" stays small.
TEST(FormatAdcValueTest, ShowsAtLeastFourUpperCaseDigitsAndNegativesAsEight) {
    struct Case {
        std::int32_t value;
        std::u16string_view shown;
    };
    const Case cases[] = {
        {0, u"0x0000"},      {0xabc, u"0x0ABC"},
        {0x3ff, u"0x03FF"},  {0x10000, u"0x10000"},
        {-1, u"0xFFFFFFFF"}, {std::numeric_limits<std::int32_t>::min(), u"0x80000000"}};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatAdcValue(c.value), c.shown) << "value " << c.value;
    }
}

}  // namespace
}  // namespace protocol
