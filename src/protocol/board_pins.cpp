#include "protocol/board_pins.h"

namespace protocol {

namespace {

int WithBit(int byte, int mask, bool set) {
    return set ? (byte | mask) : (byte & ~mask);
}

// By channel list index 1 to 8, as indexes into kBoardPins.
constexpr std::array<std::size_t, 8> kAnalogPinIndexes = {4, 5, 6, 7, 10, 11, 0, 1};

}  // namespace

const BoardPin* AnalogChannelPin(int channelIndex) {
    if (channelIndex < 1 || channelIndex > static_cast<int>(kAnalogPinIndexes.size())) {
        return nullptr;
    }
    return &kBoardPins[kAnalogPinIndexes[static_cast<std::size_t>(channelIndex - 1)]];
}

PortSetup WithPinSetup(PortSetup setup, const BoardPin& pin, bool input, bool pullUp) {
    const int mask = PinMask(pin);
    if (pin.port == Port::B) {
        setup.portBDirections = WithBit(setup.portBDirections, mask, input);
        setup.portBPullUps = WithBit(setup.portBPullUps, mask, pullUp);
    } else {
        setup.portCDirections = WithBit(setup.portCDirections, mask, input);
    }
    return setup;
}

PortLevels WithPinLevel(PortLevels levels, const BoardPin& pin, bool high) {
    int& byte = pin.port == Port::B ? levels.portBLevels : levels.portCLevels;
    byte = WithBit(byte, PinMask(pin), high);
    return levels;
}

}  // namespace protocol
