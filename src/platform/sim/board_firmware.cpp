/*
 * Turns a command text into register changes, an optional reply and an action that the caller has
 * to carry out, since nothing here keeps time or sends. Execute matches the command whole or by
 * its prefix and hands the arguments to an Apply method. Those parse the whole text before they
 * write a register, so a malformed command changes nothing and ends in the error reply. The reply
 * builders work out pin levels afresh from the registers and the outside inputs. There is no lock
 * here, so calls from several threads must be serialised by the caller.
 */
#include "platform/sim/board_firmware.h"

#include <cstdio>

namespace sim {
namespace {

constexpr std::uint8_t kPortBPins = 0xF0;
constexpr std::uint8_t kPortCPins = 0xFF;

struct AnalogPin {
    Port port;
    int pin;
};

// AN4 to AN11 in order: the pins the ADC multiplexer takes them from.
constexpr AnalogPin kAnalogPins[] = {{Port::C, 0}, {Port::C, 1}, {Port::C, 2}, {Port::C, 3},
                                     {Port::C, 6}, {Port::C, 7}, {Port::B, 4}, {Port::B, 5}};

// The channel must be 4 to 11, as it is not checked here; channel 10 gives index 6, which is RB4.
const AnalogPin& AnalogPinOf(int channel) {
    return kAnalogPins[channel - BoardFirmware::kFirstAdcChannel];
}

// Reads command arguments: fixed literals and "0x" numbers, nothing left over at the end.
class ArgumentReader {
  public:
    explicit ArgumentReader(std::string_view text) : rest_(text) {}

    bool Literal(std::string_view literal) {
        if (rest_.substr(0, literal.size()) != literal)
            return false;
        rest_.remove_prefix(literal.size());
        return true;
    }

    // A failure can leave the prefix already consumed, so the caller has to give up on the text
    // then rather than try another form on the same reader.
    std::optional<unsigned> Number(unsigned maximum) {
        if (!Literal("0x") && !Literal("0X"))
            return std::nullopt;
        unsigned value = 0;
        std::size_t digits = 0;
        for (; digits < rest_.size(); ++digits) {
            const int digit = HexDigit(rest_[digits]);
            if (digit < 0)
                break;
            value = value * 16 + static_cast<unsigned>(digit);
            // Tested after each digit, so the value cannot overflow however long the text is: with
            // a maximum of 0xFF, "0x100" goes through 1 and 16 and fails at 256. Leading zeros do
            // no harm.
            if (value > maximum)
                return std::nullopt;
        }
        if (digits == 0)
            return std::nullopt;
        rest_.remove_prefix(digits);
        return value;
    }

    bool AtEnd() const { return rest_.empty(); }

  private:
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::string_view rest_;
};

std::string ErrorReply(std::string_view command) {
    // Cut so that the line and its terminating zero fit one 64-byte report.
    constexpr std::size_t kShownCommandLength = 40;
    // The 21 characters in front, 40 of the command and the zero make 62 bytes.
    return "err unknown command: " + std::string(command.substr(0, kShownCommandLength));
}

const std::string kAcknowledgement = "ok";

}  // namespace

BoardFirmware::BoardFirmware(BoardKind kind) : kind_(kind) {
    Reset();
}

std::string BoardFirmware::VersionReply(BoardKind kind) {
    return kind == BoardKind::Virtual ? "ver 1.0 HID I/O board (virtual)"
                                      : "ver 1.0 HID I/O board (simulated)";
}

void BoardFirmware::Reset() {
    portB_ = PortRegisters{.directions = kPortBPins};
    portC_ = PortRegisters{.directions = kPortCPins};
    streamSource_ = StreamSource::None;
    streamChannel_ = 0;
}

BoardFirmware::Outcome BoardFirmware::Execute(std::string_view command) {
    if (command == "v")
        return {VersionReply(kind_)};
    if (command == "i" || command == "g")
        return {PortStateReply()};
    if (command == "Boot")
        return {std::nullopt, Action::Boot};
    // Port and ADC streaming share streamSource_, so starting one replaces the other. Neither
    // start is acknowledged; the first sign of it is an input reply.
    if (command == "P") {
        streamSource_ = StreamSource::Port;
        return {std::nullopt, Action::StartStreaming};
    }
    if (command == "T") {
        streamSource_ = StreamSource::None;
        return {std::nullopt, Action::StopStreaming};
    }
    // When an Apply method gives no reply, control leaves the chain and reaches the error reply at
    // the end.
    if (command.starts_with("s b ")) {
        if (auto reply = ApplyPortSetup(command.substr(4)))
            return {reply};
    } else if (command.starts_with("p l ")) {
        if (auto reply = ApplyPortOutput(command.substr(4)))
            return {reply};
    } else if (command.starts_with("f a ")) {
        if (auto reply = ApplyAdcSelect(command.substr(4)))
            return {reply};
    } else if (command.starts_with("a ") || command.starts_with("A ")) {
        ArgumentReader reader(command.substr(2));
        const auto channel = reader.Number(0xFF);
        // Number lets through anything up to 0xFF, so the channel needs its own test: "a 0x0c"
        // parses, but 12 is past the last channel and gets the error reply.
        if (channel && reader.AtEnd() && IsAdcChannel(static_cast<int>(*channel))) {
            if (command[0] == 'a')
                return {AdcReply(static_cast<int>(*channel))};
            streamSource_ = StreamSource::Adc;
            streamChannel_ = static_cast<int>(*channel);
            return {std::nullopt, Action::StartStreaming};
        }
    }
    return {ErrorReply(command)};
}

// Takes arguments such as "0xf0 0x30, c 0xff": directions and pull-ups of port B, then directions
// of port C.
std::optional<std::string> BoardFirmware::ApplyPortSetup(std::string_view arguments) {
    ArgumentReader reader(arguments);
    const auto directionsB = reader.Number(0xFF);
    if (!directionsB || !reader.Literal(" "))
        return std::nullopt;
    const auto pullUpsB = reader.Number(0xFF);
    if (!pullUpsB || !reader.Literal(", c "))
        return std::nullopt;
    const auto directionsC = reader.Number(0xFF);
    if (!directionsC || !reader.AtEnd())
        return std::nullopt;
    // Bits of pins that port B lacks are dropped, so 0xff is stored, and later reported, as 0xf0.
    portB_.directions = static_cast<std::uint8_t>(*directionsB & kPortBPins);
    portB_.pullUps = static_cast<std::uint8_t>(*pullUpsB & kPortBPins);
    portC_.directions = static_cast<std::uint8_t>(*directionsC);
    return kAcknowledgement;
}

// Takes arguments such as "0x30, l 0x0f", port B first. The latch is stored for input pins too and
// shows in PinLevels once the pin is made an output.
std::optional<std::string> BoardFirmware::ApplyPortOutput(std::string_view arguments) {
    ArgumentReader reader(arguments);
    const auto levelsB = reader.Number(0xFF);
    if (!levelsB || !reader.Literal(", l "))
        return std::nullopt;
    const auto levelsC = reader.Number(0xFF);
    if (!levelsC || !reader.AtEnd())
        return std::nullopt;
    portB_.latch = static_cast<std::uint8_t>(*levelsB & kPortBPins);
    portC_.latch = static_cast<std::uint8_t>(*levelsC);
    return kAcknowledgement;
}

std::optional<std::string> BoardFirmware::ApplyAdcSelect(std::string_view arguments) {
    ArgumentReader reader(arguments);
    const auto mask = reader.Number(0xFFFF);
    if (!mask || !reader.AtEnd())
        return std::nullopt;
    // The mask replaces the earlier selection rather than adding to it, so 0x0000 gives the pins
    // back to digital use.
    portB_.analog = 0;
    portC_.analog = 0;
    // Bit (channel - 1) of the mask selects a channel; bits of no channel are ignored.
    for (int channel = kFirstAdcChannel; channel <= kLastAdcChannel; ++channel) {
        // Mask 0x0200 has bit 9 set: channel 10, pin RB4, so port B's analogue register becomes
        // 0x10.
        if ((*mask >> (channel - 1)) & 1u) {
            const AnalogPin& pin = AnalogPinOf(channel);
            (pin.port == Port::B ? portB_ : portC_).analog |=
                static_cast<std::uint8_t>(1u << pin.pin);
        }
    }
    return kAcknowledgement;
}

void BoardFirmware::SetExternalInputs(Port port, std::uint8_t drivenMask, std::uint8_t levels) {
    (port == Port::B ? externalB_ : externalC_) = ExternalInputs{drivenMask, levels};
}

// A channel outside 4 to 11 is ignored here and read as 0 by AdcValue. InputReply counts on that
// when LowestSelectedChannel returns 0.
void BoardFirmware::SetAdcValue(int channel, std::uint16_t value) {
    if (IsAdcChannel(channel))
        adcValues_[channel - kFirstAdcChannel] = value;
}

std::uint16_t BoardFirmware::AdcValue(int channel) const {
    return IsAdcChannel(channel) ? adcValues_[channel - kFirstAdcChannel] : 0;
}

PortRegisters BoardFirmware::Registers(Port port) const {
    return port == Port::B ? portB_ : portC_;
}

std::uint8_t BoardFirmware::PinLevels(Port port) const {
    const PortRegisters& registers = port == Port::B ? portB_ : portC_;
    const ExternalInputs& outside = port == Port::B ? externalB_ : externalC_;
    const unsigned pins = port == Port::B ? kPortBPins : kPortCPins;
    // An outside level wins over a pull-up. With directions 0xF0, pull-ups 0x30 and RB4 driven low
    // from outside, the floating inputs are 0xE0, so the pull-ups raise RB5 alone and the port
    // reads 0x20.
    const unsigned floatingInputs = registers.directions & ~outside.driven;
    const unsigned inputs = (outside.levels & outside.driven & registers.directions) |
                            (registers.pullUps & floatingInputs);
    const unsigned outputs = registers.latch & ~registers.directions;
    return static_cast<std::uint8_t>((inputs | outputs) & ~registers.analog & pins);
}

// Goes by channel number, not by port or pin: with RB4 (channel 10) and RC7 (channel 9) both
// selected, the result is 9.
int BoardFirmware::LowestSelectedChannel() const {
    for (int channel = kFirstAdcChannel; channel <= kLastAdcChannel; ++channel) {
        const AnalogPin& pin = AnalogPinOf(channel);
        if (((pin.port == Port::B ? portB_ : portC_).analog >> pin.pin) & 1u)
            return channel;
    }
    return 0;
}

// The zero-padded widths keep each number at a fixed position for the program that reads it; the
// text is 39 characters long.
std::string BoardFirmware::PortStateReply() const {
    char text[64];
    std::snprintf(text, sizeof text, "b l:%02x t:%02x w:%02x a:%02x  c l:%02x t:%02x a:%02x",
                  PinLevels(Port::B), portB_.directions, portB_.pullUps, portB_.analog,
                  PinLevels(Port::C), portC_.directions, portC_.analog);
    return text;
}

std::string BoardFirmware::AdcReply(int channel) const {
    char text[64];
    std::snprintf(text, sizeof text, "adc v=0x%04x ch=0x%02x", AdcValue(channel), channel);
    return text;
}

std::string BoardFirmware::InputReply() const {
    // An ADC stream reports the channel it was started with, whether or not the selection mask
    // includes it.
    const int channel =
        streamSource_ == StreamSource::Adc ? streamChannel_ : LowestSelectedChannel();
    char text[64];
    std::snprintf(text, sizeof text, "inp adc=0x%04x rb=0x%02x rc=0x%02x", AdcValue(channel),
                  PinLevels(Port::B), PinLevels(Port::C));
    return text;
}

}  // namespace sim
