/*
 * Turns text into the bytes of a HID output report and reads text back out of an input report,
 * with the report-ID byte first in both.
 */
#include "device/report_framing.h"

#include <algorithm>
#include <cstring>

namespace device {

std::vector<std::uint8_t> BuildOutputReport(std::string_view ansiText, int payloadLength) {
    if (payloadLength < 1) {
        return {};
    }
    // A payload of 64 gives 65 zero bytes; "abc" then fills bytes 1 to 3.
    std::vector<std::uint8_t> report(static_cast<std::size_t>(payloadLength) + 1, 0);
    const std::size_t copied = std::min(ansiText.size(), static_cast<std::size_t>(payloadLength));
    std::memcpy(report.data() + 1, ansiText.data(), copied);
    return report;
}

// The result points into the report's own bytes, so it must not outlive them.
std::string_view InputReportText(std::span<const std::uint8_t> report) {
    if (report.size() < 2) {
        return {};
    }
    const auto payload = report.subspan(1);
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    return {reinterpret_cast<const char*>(payload.data()),
            static_cast<std::size_t>(end - payload.begin())};
}

}  // namespace device
