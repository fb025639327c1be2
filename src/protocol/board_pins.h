#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "protocol/board_state.h"

namespace protocol {

enum class Port { B, C };

// One of the board's twelve pins: bit `bit` of its port's bytes. Only port B has pull-ups.
struct BoardPin {
    Port port;
    int bit;
    std::string_view name;
};

inline constexpr std::array<BoardPin, 12> kBoardPins = {{
    {Port::B, 4, "RB4"},
    {Port::B, 5, "RB5"},
    {Port::B, 6, "RB6"},
    {Port::B, 7, "RB7"},
    {Port::C, 0, "RC0"},
    {Port::C, 1, "RC1"},
    {Port::C, 2, "RC2"},
    {Port::C, 3, "RC3"},
    {Port::C, 4, "RC4"},
    {Port::C, 5, "RC5"},
    {Port::C, 6, "RC6"},
    {Port::C, 7, "RC7"},
}};

inline constexpr bool HasPullUp(const BoardPin& pin) {
    return pin.port == Port::B;
}

inline constexpr int PinMask(const BoardPin& pin) {
    return 1 << pin.bit;
}

// Of a pair of port bytes, port B's and port C's, the one that holds `pin`'s bit.
template <typename Byte>
constexpr Byte& PortByte(const BoardPin& pin, Byte& portB, Byte& portC) {
    return pin.port == Port::B ? portB : portC;
}

// Whether `pin`'s bit is set, of a pair of port bytes.
constexpr bool PinBit(const BoardPin& pin, std::int32_t portB, std::int32_t portC) {
    return (PortByte(pin, portB, portC) & PinMask(pin)) != 0;
}

// An analogue channel: its name, as the ADC read commands number it (channel list index + 3),
// and the pin it takes for analogue input.
struct AnalogChannel {
    std::u16string_view name;
    const BoardPin* pin;
};

// By channel list index 1 to 8; index 0 of the list is "no channel".
inline constexpr std::array<AnalogChannel, 8> kAnalogChannels = {{
    {u"AN4", &kBoardPins[4]},
    {u"AN5", &kBoardPins[5]},
    {u"AN6", &kBoardPins[6]},
    {u"AN7", &kBoardPins[7]},
    {u"AN8", &kBoardPins[10]},
    {u"AN9", &kBoardPins[11]},
    {u"AN10", &kBoardPins[0]},
    {u"AN11", &kBoardPins[1]},
}};

// The name of channel list index 1 ("AN4") to 8 ("AN11"); empty for any other index.
std::u16string_view AnalogChannelName(int channelIndex);
// The pin that channel list index 1 to 8 takes for analogue input, or nullptr for any other index.
const BoardPin* AnalogChannelPin(int channelIndex);

// How a pin is set up: its direction, its pull-up (port B only) and its output level.
struct PinSetting {
    bool input;
    bool pullUp;
    bool levelHigh;
};

// A pin in analogue use: an input without pull-up, its level low.
inline constexpr PinSetting kAnalogPinSetting{true, false, false};

// A pin as the last port-state reply reports it.
PinSetting ReportedPinSetting(const BoardStateRecord& state, const BoardPin& pin);

// The numbers of the port setup command and of the port output command.
struct PortSetup {
    int portBDirections = 0;
    int portBPullUps = 0;
    int portCDirections = 0;

    friend bool operator==(const PortSetup&, const PortSetup&) = default;
};
struct PortLevels {
    int portBLevels = 0;
    int portCLevels = 0;

    friend bool operator==(const PortLevels&, const PortLevels&) = default;
};

// `setup` with `pin`'s direction bit and, on port B, its pull-up bit set as given.
PortSetup WithPinSetup(PortSetup setup, const BoardPin& pin, bool input, bool pullUp);
// The setup that keeps every pin's direction and pull-up as the last port-state reply reports
// them; the bits of the ports' other pins are left clear.
PortSetup ReportedPortSetup(const BoardStateRecord& state);
// `levels` with `pin`'s bit set for a high level, clear for a low one.
PortLevels WithPinLevel(PortLevels levels, const BoardPin& pin, bool high);

}  // namespace protocol
