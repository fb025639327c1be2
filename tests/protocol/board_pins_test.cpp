// Which port byte and bit hold each pin, and which channel takes which pin.
#include "protocol/board_pins.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/commands.h"

namespace protocol {
namespace {

// Each port's bytes with a pattern of their own, and bits beyond the twelve pins set, so that a
// pin read from the wrong byte or bit reads differently.
constexpr BoardStateRecord kReported{
    .m_nPortBLevels = 0x90,
    .m_nPortBDirections = 0x5F,
    .m_nPortBFourth = 0xFF,
    .m_nPortBThird = 0x3F,
    .m_nPortCLevels = 0x06,
    .m_nPortCDirections = 0x181,
    .m_nPortCThird = 0xFF,
};

struct ReportedCase {
    std::string_view pin;
    bool input, pullUp, levelHigh;
};

TEST(BoardPinsTest, EachPinReadsItsOwnPortsBit) {
    // An output's pull-up bit is reported too; port C has no pull-ups whatever its third number.
    constexpr ReportedCase kCases[] = {
        {"RB4", true, true, true},    {"RB5", false, true, false},  {"RB6", true, false, false},
        {"RB7", false, false, true},  {"RC0", true, false, false},  {"RC1", false, false, true},
        {"RC2", false, false, true},  {"RC3", false, false, false}, {"RC4", false, false, false},
        {"RC5", false, false, false}, {"RC6", false, false, false}, {"RC7", true, false, false},
    };
    ASSERT_EQ(std::size(kCases), kBoardPins.size());
    for (std::size_t i = 0; i < kBoardPins.size(); ++i) {
        const ReportedCase& c = kCases[i];
        ASSERT_EQ(kBoardPins[i].name, c.pin);
        const PinSetting reported = ReportedPinSetting(kReported, kBoardPins[i]);
        EXPECT_EQ(reported.input, c.input) << c.pin;
        EXPECT_EQ(reported.pullUp, c.pullUp) << c.pin;
        EXPECT_EQ(reported.levelHigh, c.levelHigh) << c.pin;
    }
}

TEST(BoardPinsTest, ReportedSetupKeepsOnlyThePinsBits) {
    EXPECT_EQ(ReportedPortSetup(kReported), (PortSetup{0x50, 0x30, 0x81}));
}

TEST(BoardPinsTest, PinSettingsLandInTheirPortsBytes) {
    PortSetup setup;
    PortLevels levels;
    for (const BoardPin& pin : kBoardPins) {
        const PinSetting reported = ReportedPinSetting(kReported, pin);
        setup = WithPinSetup(setup, pin, reported.input, reported.pullUp);
        levels = WithPinLevel(levels, pin, reported.levelHigh);
    }
    EXPECT_EQ(setup, ReportedPortSetup(kReported));
    EXPECT_EQ(levels, (PortLevels{0x90, 0x06}));
    // Clearing takes only the pin's own bit, and a port C pin leaves port B's pull-ups alone.
    EXPECT_EQ(WithPinSetup(setup, kBoardPins[0], false, false), (PortSetup{0x40, 0x20, 0x81}));
    EXPECT_EQ(WithPinSetup(setup, kBoardPins[11], false, true), (PortSetup{0x50, 0x30, 0x01}));
}

struct ChannelCase {
    int index;
    std::u16string_view name;
    std::string_view pin;  // "" for none
    std::u16string_view readCommand;
};

TEST(BoardPinsTest, ChannelsByListIndex) {
    // The name's number is the one the read command carries.
    constexpr ChannelCase kCases[] = {
        {-1, u"", "", u""},
        {0, u"", "", u""},
        {1, u"AN4", "RC0", u"a 0x04"},
        {2, u"AN5", "RC1", u"a 0x05"},
        {3, u"AN6", "RC2", u"a 0x06"},
        {4, u"AN7", "RC3", u"a 0x07"},
        {5, u"AN8", "RC6", u"a 0x08"},
        {6, u"AN9", "RC7", u"a 0x09"},
        {7, u"AN10", "RB4", u"a 0x0a"},
        {8, u"AN11", "RB5", u"a 0x0b"},
        {9, u"", "", u""},
    };
    for (const ChannelCase& c : kCases) {
        EXPECT_EQ(AnalogChannelName(c.index), c.name) << c.index;
        const BoardPin* pin = AnalogChannelPin(c.index);
        EXPECT_EQ(pin != nullptr ? pin->name : "", c.pin) << c.index;
        if (pin != nullptr) {
            EXPECT_EQ(AdcReadCommand(c.index), c.readCommand) << c.index;
        }
    }
}

}  // namespace
}  // namespace protocol
