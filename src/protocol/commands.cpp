/*
 * Builds the texts of the board's commands: fixed letters, with each number written as "0x" and
 * zero-filled hexadecimal digits. The ADC commands all start from a channel list index, which
 * becomes a bit mask for the select command and a channel number for the two read commands.
 */
#include "protocol/commands.h"

#include <cstdint>

#include "text/hex_number.h"

namespace protocol {
namespace {

void AppendByte(std::u16string& out, int value) {
    out += u"0x";
    text::AppendHex(out, static_cast<std::uint32_t>(value), 2);
}

std::u16string AdcChannelCommand(char16_t letter, int adcActive) {
    std::u16string text{letter, u' '};
    // Index 1 gives 4, so a single read of AN4 is "a 0x04".
    AppendByte(text, adcActive + 3);
    return text;
}

}  // namespace

std::u16string PortSetupCommand(int portBDirections, int portBPullUps, int portCDirections) {
    std::u16string text = u"s b ";
    AppendByte(text, portBDirections);
    text += u' ';
    AppendByte(text, portBPullUps);
    text += u", c ";
    AppendByte(text, portCDirections);
    return text;
}

std::u16string PortOutputCommand(int portBLevels, int portCLevels) {
    std::u16string text = u"p l ";
    AppendByte(text, portBLevels);
    text += u", l ";
    AppendByte(text, portCLevels);
    return text;
}

int AdcChannelMask(int adcActive) {
    constexpr int kHighestShiftableIndex = 29;  // 4 << 29 is the top bit of 32
    if (adcActive <= 0 || adcActive > kHighestShiftableIndex)
        return 0;
    // Index 1 gives 8. The shift is done unsigned because index 29 reaches bit 31, the sign bit of
    // an int.
    return static_cast<int>(std::uint32_t{4} << adcActive);
}

std::u16string AdcSelectCommand(int adcActive) {
    std::u16string command = u"f a 0x";
    text::AppendHex(command, static_cast<std::uint32_t>(AdcChannelMask(adcActive)), 4);
    return command;
}

std::u16string AdcReadCommand(int adcActive) {
    return AdcChannelCommand(u'a', adcActive);
}

std::u16string ContinuousAdcCommand(int adcActive) {
    return AdcChannelCommand(u'A', adcActive);
}

}  // namespace protocol
