#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

enum class Port { B, C };

// The pin registers of one port. Bit n is pin n; port B has only RB4 to RB7 (bits 4 to 7).
struct PortRegisters {
    std::uint8_t directions = 0;  // 1 = input
    std::uint8_t pullUps = 0;     // port B only
    std::uint8_t latch = 0;
    std::uint8_t analog = 0;  // pins given to the ADC by the channel selection
};

enum class StreamSource { None, Port, Adc };

// What the version reply calls the board: the simulated board of the demo and the native tests,
// or a virtual board that a testbed plugs into a real HID stack.
enum class BoardKind { Simulated, Virtual };

// The firmware of the board, without time or threads: it takes one command text, changes its
// registers and gives back the reply text, if any. Texts are ASCII, as they travel in reports.
//
// Replies (number positions as the program reads them):
//   port-state  "b l:f0 t:f0 w:30 a:10  c l:0f t:ff a:01"  (levels, directions, pull-ups,
//               analogue pins of port B, then levels, directions, analogue pins of port C)
//   ADC         "adc v=0x03ff ch=0x0a"                       (value, channel number)
//   input       "inp adc=0x03ff rb=0xf0 rc=0x0f"             (value, port B and C levels)
class BoardFirmware {
  public:
    static constexpr int kFirstAdcChannel = 4;
    static constexpr int kLastAdcChannel = 11;
    static constexpr std::uint16_t kAdcFullScale = 0x3FF;

    static constexpr bool IsAdcChannel(int channel) {
        return channel >= kFirstAdcChannel && channel <= kLastAdcChannel;
    }

    enum class Action { None, StartStreaming, StopStreaming, Boot };
    struct Outcome {
        std::optional<std::string> reply;
        Action action = Action::None;
    };

    explicit BoardFirmware(BoardKind kind = BoardKind::Simulated);

    // The reply to "v", which matches none of the decoded reply forms.
    static std::string VersionReply(BoardKind kind);

    Outcome Execute(std::string_view command);

    // The registers as after power-on; the outside world (driven inputs, ADC inputs) stays.
    void Reset();

    // Pins in `drivenMask` are held at their bit of `levels` from outside; the others float.
    void SetExternalInputs(Port port, std::uint8_t drivenMask, std::uint8_t levels);
    void SetAdcValue(int channel, std::uint16_t value);
    std::uint16_t AdcValue(int channel) const;

    PortRegisters Registers(Port port) const;
    // What the port's pins read: the latch for outputs, the outside level for inputs (a floating
    // input with its pull-up on reads high), 0 for pins in analogue use.
    std::uint8_t PinLevels(Port port) const;

    StreamSource Streaming() const { return streamSource_; }
    std::string PortStateReply() const;
    std::string AdcReply(int channel) const;
    // One reply of the running continuous input; with port input it carries the ADC value of the
    // lowest selected channel, or 0 when none is selected.
    std::string InputReply() const;

  private:
    struct ExternalInputs {
        std::uint8_t driven = 0;
        std::uint8_t levels = 0;
    };

    std::optional<std::string> ApplyPortSetup(std::string_view arguments);
    std::optional<std::string> ApplyPortOutput(std::string_view arguments);
    std::optional<std::string> ApplyAdcSelect(std::string_view arguments);
    int LowestSelectedChannel() const;

    BoardKind kind_;
    PortRegisters portB_;
    PortRegisters portC_;
    ExternalInputs externalB_;
    ExternalInputs externalC_;
    std::array<std::uint16_t, kLastAdcChannel - kFirstAdcChannel + 1> adcValues_{};
    StreamSource streamSource_ = StreamSource::None;
    int streamChannel_ = 0;
};

}  // namespace sim
