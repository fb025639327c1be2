#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "protocol/board_pins.h"

namespace cli {

struct CommandSpec;

enum class Format { Text, Csv, Json };
enum class StreamSource { Ports, Adc };

// What the command line asks for, checked: every field that its command uses is valid.
struct Invocation {
    enum class Request { Help, Version, Command };
    Request request = Request::Help;
    const CommandSpec* command = nullptr;  // with Request::Command
    std::string board;  // --board: a serial number, location or device path; "" for none
    Format format = Format::Text;
    StreamSource streamSource = StreamSource::Ports;
    int channelIndex = 0;            // adc and stream adc: 1 ("AN4") to 8 ("AN11")
    std::optional<long long> count;  // stream --count
    std::optional<std::chrono::milliseconds> duration;  // stream --seconds
    std::chrono::milliseconds wait{0};                  // how long to wait for the board's answer
    protocol::PortSetup setup;                          // setup
    protocol::PortLevels levels;                        // out
    std::string text;                                   // send
};

}  // namespace cli
