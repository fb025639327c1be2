#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/invocation.h"
#include "device/board_list.h"
#include "protocol/board_pins.h"
#include "protocol/board_state.h"

namespace cli {

// Each function gives one line of standard output, without its line end, in the chosen format:
// text for a person, CSV (after the header line that its CsvHeader function gives), or one JSON
// object.

// A board as list shows it. `refusal` says why this user may not open it ("" when they may).
std::string FormatBoard(const device::BoardListing& board, bool openable, std::string_view refusal,
                        Format format);
// A board that arrived (as list shows it) or left (without whether it can be opened).
std::string FormatBoardArrived(const device::BoardListing& board, bool openable,
                               std::string_view refusal, Format format);
std::string FormatBoardLeft(const device::BoardListing& board, Format format);
// A board named in a message, in text: its serial number, location and path.
std::string FormatBoardNamed(const device::BoardListing& board);

// The board's version line, as it sent it.
std::string FormatBoardVersion(std::string_view version, Format format);

// One pin as a port-state reply reports it: its mode in the words that setup takes, and its level.
std::string FormatPin(const protocol::BoardPin& pin, const protocol::BoardStateRecord& state,
                      Format format);
std::string PinCsvHeader();

// One ADC reading: the channel, the raw count and the volts it stands for at 5.00 V.
std::string FormatAdcReading(int channelIndex, std::int32_t raw, Format format);

// A streamed input reply, with the time it arrived: the ADC reading, or every pin's level.
std::string FormatStreamedAdc(std::optional<std::chrono::system_clock::time_point> time,
                              int channelIndex, std::int32_t raw, Format format);
std::string FormatStreamedLevels(std::chrono::system_clock::time_point time,
                                 const protocol::BoardStateRecord& state, Format format);
// Of FormatAdcReading, or with `timed` of FormatStreamedAdc.
std::string AdcCsvHeader(bool timed);
std::string LevelsCsvHeader();

}  // namespace cli
