#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/local_time.h"

namespace trend {

// What one recorded line holds: one decoded ADC or input reply.
struct CsvRecord {
    text::LocalTime time;
    std::int64_t msSinceStart;
    std::string_view channel;  // "AN4" to "AN11", empty with no channel applied
    std::int32_t raw;
    std::optional<std::int32_t> portBLevels;  // only an input reply carries the port levels
    std::optional<std::int32_t> portCLevels;
};

// The first line of a recording, CR LF ended as every line.
std::string_view CsvHeader();
// "2026-12-14T09:04:40.123,1500,AN4,512,2.502,0x10,0x01" and CR LF.
std::string FormatCsvLine(const CsvRecord& record);

}  // namespace trend
