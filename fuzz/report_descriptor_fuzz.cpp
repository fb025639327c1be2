// Any bytes as a device's report descriptor: a layout within the kernel's limits, or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "device/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto layout = device::ReportLayoutFromDescriptor(std::span(data, size));
    if (!layout)
        return 0;
    // The kernel's largest report plus the report-ID byte.
    constexpr int kLargest = 16384 + 1;
    const device::HidCaps& lengths = layout->lengths;
    if (lengths.inputReportByteLength < 0 || lengths.inputReportByteLength > kLargest ||
        lengths.outputReportByteLength < 0 || lengths.outputReportByteLength > kLargest)
        std::abort();
    return 0;
}
