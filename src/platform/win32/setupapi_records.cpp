/*
 * Decodes raw SetupAPI buffers into strings and ids without calling the system. A hardware-ID
 * property is first copied whole into UTF-16 units, and the vendor and product ids are then parsed
 * from its first string; device paths are cut from detail records separately.
 */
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
    // The bound admits whole units only: of five bytes, two units are read and the last byte is
    // ignored.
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

char16_t AsciiLower(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// The value of four lower-case hex digits, or -1 when `digits` is not that.
int FourHexDigits(std::u16string_view digits) {
    if (digits.size() < 4) {
        return -1;
    }
    int value = 0;
    for (const char16_t unit : digits.substr(0, 4)) {
        const int digit = unit >= u'0' && unit <= u'9'   ? unit - u'0'
                          : unit >= u'a' && unit <= u'f' ? unit - u'a' + 10
                                                         : -1;
        if (digit < 0) {
            return -1;
        }
        // "04d8" runs 0, 4, 77, 1240. Four digits reach at most 65535, so -1 cannot be mistaken
        // for a value.
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::optional<device::HidIds> IdsFromHardwareIds(std::u16string_view hardwareIds) {
    // Without a zero unit find gives npos, and the whole input is taken as the first string.
    std::u16string first(hardwareIds.substr(0, hardwareIds.find(u'\0')));
    for (char16_t& unit : first) {
        unit = AsciiLower(unit);
    }
    const std::u16string_view lowered = first;
    constexpr std::u16string_view kVendor = u"vid_";
    constexpr std::u16string_view kProduct = u"&pid_";
    // A "vid_" that does not lead to a full pair is skipped, and the search resumes one unit
    // further on.
    for (auto at = lowered.find(kVendor); at != std::u16string_view::npos;
         at = lowered.find(kVendor, at + 1)) {
        const std::u16string_view ids = lowered.substr(at + kVendor.size());
        const int vendor = FourHexDigits(ids);
        // The order matters: a valid vendor proves that four units are there, so substr(4) cannot
        // throw. The matched "&pid_" does the same for the substr after it.
        if (vendor < 0 || ids.substr(4, kProduct.size()) != kProduct) {
            continue;
        }
        const int product = FourHexDigits(ids.substr(4 + kProduct.size()));
        if (product >= 0) {
            return device::HidIds{vendor, product};
        }
    }
    return std::nullopt;
}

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
    // A record that ends exactly where the path starts counts as having none, while one that
    // starts with a terminator there yields an empty path.
    if (record.size() <= kPathOffset) {
        return std::nullopt;
    }
    return UnitsUpToTerminator(record.subspan(kPathOffset));
}

}  // namespace win32
