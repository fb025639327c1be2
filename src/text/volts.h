#pragma once

#include <cstdint>
#include <string>

namespace text {

// The board's 10-bit converter: its full scale and the reference it measures against.
inline constexpr std::int32_t kAdcFullScale = 1023;
inline constexpr double kReferenceVolts = 5.00;

// Full scale reads as the reference voltage.
double RawToVolts(std::int32_t raw);

// The volts of a raw count to the millivolt, "2.502", whatever the user's locale.
std::string VoltsText(std::int32_t raw);

}  // namespace text
