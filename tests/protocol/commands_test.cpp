/*
 * Holds the command builders to the exact text that they produce, down to blanks, commas and
 * letter case. The builders run while the table's values are made, so the parameterised test only
 * compares two finished strings. Two further tests cover the length of the longest setup command
 * and the channel mask for list indexes inside and outside the list.
 */
#include "protocol/commands.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace protocol {
namespace {

struct CommandCase {
    const char* name;
    std::u16string text;
    std::u16string expected;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandTextTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandTextTest, BuildsTheExactText) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

// Numbers are padded to a least width but never cut: 0x1ff keeps three digits where two are usual,
// and -1 prints as 0xffffffff. List index 7 reads channel 0x0a but selects mask 0x0200, which is
// bit 9, one below the channel number. Case names go to GoogleTest unchanged, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTextTest,
    testing::Values(
        CommandCase{"SetupAllPortBInputsNoPullUps", PortSetupCommand(0xf0, 0x00, 0x00),
                    u"s b 0xf0 0x00, c 0x00"},
        CommandCase{"SetupMixed", PortSetupCommand(0x30, 0x10, 0x0c), u"s b 0x30 0x10, c 0x0c"},
        CommandCase{"OutputLevels", PortOutputCommand(0xa0, 0x5f), u"p l 0xa0, l 0x5f"},
        CommandCase{"WideValueKeepsAllDigits", PortOutputCommand(0x1ff, 0), u"p l 0x1ff, l 0x00"},
        CommandCase{"NegativeAsUnsigned", PortOutputCommand(-1, 1), u"p l 0xffffffff, l 0x01"},
        CommandCase{"ReadAn4", AdcReadCommand(1), u"a 0x04"},
        CommandCase{"ReadAn10LowerCase", AdcReadCommand(7), u"a 0x0a"},
        CommandCase{"ContinuousAn10LowerCase", ContinuousAdcCommand(7), u"A 0x0a"},
        CommandCase{"ContinuousAn11", ContinuousAdcCommand(8), u"A 0x0b"},
        CommandCase{"SelectAn4", AdcSelectCommand(1), u"f a 0x0008"},
        CommandCase{"SelectAn10", AdcSelectCommand(7), u"f a 0x0200"},
        CommandCase{"SelectAn11", AdcSelectCommand(8), u"f a 0x0400"},
        CommandCase{"SelectNone", AdcSelectCommand(0), u"f a 0x0000"},
        CommandCase{"SelectNegativeIndexIsNone", AdcSelectCommand(-1), u"f a 0x0000"}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(CommandTextTest, LongestCommandFitsAPayloadWithItsTerminator) {
    const std::u16string longest = PortSetupCommand(0xf0, 0xf0, 0xff);
    EXPECT_EQ(longest.size(), 21u);  // with its terminator, well inside a 64-byte payload
}

// Index n gives bit n + 2: 1 gives 0x0008 and 29 gives the top bit, 0x80000000. Index 30 would
// need bit 32, so it gives 0, as do 0 and negative indexes.
TEST(AdcChannelMaskTest, MasksOfEveryListIndexAndOfIndexesOutsideTheList) {
    const std::pair<int, unsigned> cases[] = {
        {1, 0x0008}, {2, 0x0010}, {3, 0x0020}, {4, 0x0040}, {5, 0x0080}, {6, 0x0100},
        {7, 0x0200}, {8, 0x0400}, {0, 0},      {-5, 0},     {30, 0},     {29, 0x80000000},
    };
    for (const auto& [index, mask] : cases) {
        EXPECT_EQ(static_cast<unsigned>(AdcChannelMask(index)), mask) << "index " << index;
    }
}

}  // namespace
}  // namespace protocol
