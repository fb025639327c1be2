/*
 * Converts between the board's port bytes and settings for single pins, using the pin and channel
 * tables of the header. The reported state is only read, and setups and levels are taken by value
 * and returned changed, so a caller's own copy stays as it was. ReportedPortSetup joins both
 * directions: it reads each pin out of the last reply and folds it into a fresh setup.
 */
#include "protocol/board_pins.h"

namespace protocol {

namespace {

int WithBit(int byte, int mask, bool set) {
    return set ? (byte | mask) : (byte & ~mask);
}

// The list counts from 1 and the array from 0, so index 8 gives element 7, "AN11". Both callers
// turn the nullptr into their own empty result.
const AnalogChannel* ChannelAt(int channelIndex) {
    if (channelIndex < 1 || channelIndex > static_cast<int>(kAnalogChannels.size())) {
        return nullptr;
    }
    return &kAnalogChannels[static_cast<std::size_t>(channelIndex - 1)];
}

}  // namespace

std::u16string_view AnalogChannelName(int channelIndex) {
    const AnalogChannel* channel = ChannelAt(channelIndex);
    return channel != nullptr ? channel->name : std::u16string_view();
}

const BoardPin* AnalogChannelPin(int channelIndex) {
    const AnalogChannel* channel = ChannelAt(channelIndex);
    return channel != nullptr ? channel->pin : nullptr;
}

PinSetting ReportedPinSetting(const BoardStateRecord& state, const BoardPin& pin) {
    // The third number of port B's group carries its pull-ups; port C has none.
    return {PinBit(pin, state.m_nPortBDirections, state.m_nPortCDirections),
            HasPullUp(pin) && (state.m_nPortBThird & PinMask(pin)) != 0,
            PinBit(pin, state.m_nPortBLevels, state.m_nPortCLevels)};
}

PortSetup WithPinSetup(PortSetup setup, const BoardPin& pin, bool input, bool pullUp) {
    const int mask = PinMask(pin);
    // The reference points into the by-value `setup`, so writing through it changes the copy that
    // is returned.
    int& directions = PortByte(pin, setup.portBDirections, setup.portCDirections);
    directions = WithBit(directions, mask, input);
    // For a port C pin `pullUp` is ignored.
    if (HasPullUp(pin)) {
        setup.portBPullUps = WithBit(setup.portBPullUps, mask, pullUp);
    }
    return setup;
}

PortSetup ReportedPortSetup(const BoardStateRecord& state) {
    PortSetup setup;
    for (const BoardPin& pin : kBoardPins) {
        const PinSetting reported = ReportedPinSetting(state, pin);
        setup = WithPinSetup(setup, pin, reported.input, reported.pullUp);
    }
    return setup;
}

PortLevels WithPinLevel(PortLevels levels, const BoardPin& pin, bool high) {
    int& byte = PortByte(pin, levels.portBLevels, levels.portCLevels);
    byte = WithBit(byte, PinMask(pin), high);
    return levels;
}

}  // namespace protocol
