#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/hid_port.h"

namespace win32 {

// What SetupAPI hands the HID search, decoded from its bytes.

// The hardware-ID list from a SPDRP_HARDWAREID value (a multi-string) as delivered: its UTF-16
// units, zero separators and terminators kept, an odd last byte dropped. Nothing when the value
// holds no whole unit.
std::optional<std::u16string> HardwareIdsFromProperty(std::span<const std::uint8_t> value);

// The vendor and product ids that the first string of a hardware-ID list names
// ("HID\VID_04D8&PID_003F&REV_0001"): "VID_" and "&PID_" in ASCII letters of either case, each
// followed by four hex digits. Nothing when the first string names none.
std::optional<device::HidIds> IdsFromHardwareIds(std::u16string_view hardwareIds);

// The device path of an interface detail record (SP_DEVICE_INTERFACE_DETAIL_DATA_W) of the
// given bytes: up to its terminator, or to the end of the record when it has none. Nothing when
// the record ends before the path starts.
std::optional<std::u16string> DevicePathFromDetailRecord(std::span<const std::uint8_t> record);

}  // namespace win32
