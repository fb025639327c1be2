#pragma once

#include <string>
#include <string_view>

namespace protocol {

inline constexpr std::u16string_view kVersionCommand = u"v";
inline constexpr std::u16string_view kGreetingCommand = u"i";
inline constexpr std::u16string_view kBootCommand = u"Boot";
inline constexpr std::u16string_view kPortInCommand = u"g";
inline constexpr std::u16string_view kContinuousPortCommand = u"P";
inline constexpr std::u16string_view kContinuousEndCommand = u"T";

// The numbers are printed as printf's "%02x" and "%04x" print an int: lower-case, zero-filled,
// and a value wider than the field keeps all its digits.
std::u16string PortSetupCommand(int portBDirections, int portBPullUps, int portCDirections);
std::u16string PortOutputCommand(int portBLevels, int portCLevels);

// The ADC-channel mask for a channel list index: 4 << index, 0 for "no channel" (index <= 0)
// and for an index too large to shift into 32 bits.
int AdcChannelMask(int adcActive);
std::u16string AdcSelectCommand(int adcActive);

// The single and continuous ADC reads carry the channel's AN number, the list index + 3.
std::u16string AdcReadCommand(int adcActive);
std::u16string ContinuousAdcCommand(int adcActive);

}  // namespace protocol
