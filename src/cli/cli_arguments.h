#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/board_pins.h"

namespace cli {

enum class Command {
    Help,
    Version,
    List,
    Watch,
    BoardVersion,
    Ports,
    Adc,
    Stream,
    Setup,
    Out,
    Send,
    Boot
};
enum class Format { Text, Csv, Json };
enum class StreamSource { Ports, Adc };

// What the command line asks for, checked: every field that its command uses is valid.
struct Invocation {
    Command command = Command::Help;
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

// The command line's words after the program's name. Nothing, with `error` set, for a command
// line that asks for nothing this program does.
std::optional<Invocation> ParseArguments(const std::vector<std::string>& words, std::string& error);

// What --help prints.
std::string_view UsageText();

}  // namespace cli
