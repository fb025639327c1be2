#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "device/hid_port.h"

namespace device {

struct ReportLayout {
    // The largest input and output report, in bytes, each counting the report-ID byte (as
    // HidP_GetCaps counts it, numbered reports or not); 0 for a kind there is none of.
    HidCaps lengths;
    // Whether reports carry a report-ID byte on the wire (hidraw then reads it too).
    bool numberedReports = false;
};

// The report layout that a HID report descriptor declares. Empty for a malformed descriptor: a
// truncated item, a report ID of 0 or above 255, unbalanced collections or push/pop, a report
// longer than the kernel takes, or no report at all.
std::optional<ReportLayout> ReportLayoutFromDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace device
