#include "platform/win32/setupapi_records.h"

#include <windows.h>

#include <setupapi.h>

#include <cstddef>
#include <cstring>

namespace win32 {

namespace {

// The units up to the first zero unit or the end of `bytes`; copied unit by unit, since a byte
// buffer need not be aligned for char16_t.
std::u16string UnitsUpToTerminator(std::span<const std::uint8_t> bytes) {
    std::u16string units;
    for (std::size_t at = 0; at + sizeof(char16_t) <= bytes.size(); at += sizeof(char16_t)) {
        char16_t unit;
        std::memcpy(&unit, bytes.data() + at, sizeof unit);
        if (unit == u'\0') {
            break;
        }
        units += unit;
    }
    return units;
}

}  // namespace

std::optional<std::u16string> HardwareIdsFromProperty(std::span<const std::uint8_t> value) {
    const std::size_t units = value.size() / sizeof(char16_t);
    if (units == 0) {
        return std::nullopt;
    }
    std::u16string ids(units, u'\0');
    std::memcpy(ids.data(), value.data(), units * sizeof(char16_t));
    return ids;
}

std::optional<std::u16string> DevicePathFromDetailRecord(std::span<const std::uint8_t> record) {
    constexpr std::size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    if (record.size() <= kPathOffset) {
        return std::nullopt;
    }
    return UnitsUpToTerminator(record.subspan(kPathOffset));
}

}  // namespace win32
