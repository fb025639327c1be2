#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trend {

// A wall-clock time as the local calendar shows it, to the millisecond.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

LocalTime ToLocalTime(std::chrono::system_clock::time_point time);

// What one recorded line holds: one decoded ADC or input reply.
struct CsvRecord {
    LocalTime time;
    std::int64_t msSinceStart;
    std::string_view channel;  // "AN4" to "AN11", empty with no channel applied
    std::int32_t raw;
    std::optional<std::int32_t> portBLevels;  // only an input reply carries the port levels
    std::optional<std::int32_t> portCLevels;
};

// UTF-16 text as the UTF-8 that the file holds; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// The first line of a recording, CR LF ended as every line.
std::string_view CsvHeader();
// "2026-12-14T09:04:40.123,1500,AN4,512,2.502,0x10,0x01" and CR LF.
std::string FormatCsvLine(const CsvRecord& record);

}  // namespace trend
