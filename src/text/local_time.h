#pragma once

#include <chrono>
#include <string>

namespace text {

// A wall-clock time as the local calendar shows it, to the millisecond.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

LocalTime ToLocalTime(std::chrono::system_clock::time_point time);

// "2026-12-14T09:04:40.123": ISO 8601 without a zone, as records and recordings stamp a reply.
std::string LocalTimeText(const LocalTime& time);

}  // namespace text
