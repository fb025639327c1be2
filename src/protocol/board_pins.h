#pragma once

#include <array>
#include <string_view>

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

// The pin that channel list index 1 ("AN4") to 8 ("AN11") takes for analogue input, or nullptr
// for any other index: AN4-AN7 on RC0-RC3, AN8-AN9 on RC6-RC7, AN10-AN11 on RB4-RB5.
const BoardPin* AnalogChannelPin(int channelIndex);

// How a pin is set up: its direction, its pull-up (port B only) and its output level.
struct PinSetting {
    bool input;
    bool pullUp;
    bool levelHigh;
};

// A pin in analogue use: an input without pull-up, its level low.
inline constexpr PinSetting kAnalogPinSetting{true, false, false};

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
// `levels` with `pin`'s bit set for a high level, clear for a low one.
PortLevels WithPinLevel(PortLevels levels, const BoardPin& pin, bool high);

}  // namespace protocol
