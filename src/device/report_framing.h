#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace device {

// One output report: report ID 0, then the ANSI text cut to the payload, then zero padding.
// Returns an empty report when there is no payload to carry the text.
std::vector<std::uint8_t> BuildOutputReport(std::string_view ansiText, int payloadLength);

// The text of an input report: its payload (after the report-ID byte) up to the first zero
// byte, or the whole payload when it holds none.
std::string_view InputReportText(std::span<const std::uint8_t> report);

}  // namespace device
