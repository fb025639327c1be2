#include "platform/win32/hid_search_win32.h"

#include <devpropdef.h>
#include <setupapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win32/owned_handle_win32.h"
#include "platform/win32/setupapi_records.h"

namespace win32 {

namespace {

const wchar_t* AsWide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

class DeviceInfoSet {
  public:
    explicit DeviceInfoSet(HDEVINFO set) : m_set(set) {}
    ~DeviceInfoSet() {
        if (m_set != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(m_set);
        }
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

    HDEVINFO get() const { return m_set; }
    bool valid() const { return m_set != INVALID_HANDLE_VALUE; }

  private:
    HDEVINFO m_set;
};

// A registry property of a device element, its UTF-16 units as delivered (zeros kept); nothing
// when it is not there or could not be read.
std::optional<std::u16string> RegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& deviceData,
                                               DWORD property) {
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &deviceData, property, nullptr, nullptr, 0, &size);
    if (size < sizeof(char16_t)) {
        return std::nullopt;
    }
    std::vector<BYTE> value(size);
    DWORD delivered = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &deviceData, property, nullptr, value.data(), size,
                                           &delivered)) {
        return std::nullopt;
    }
    return HardwareIdsFromProperty(std::span(value.data(), std::min(delivered, size)));
}

std::u16string UpToFirstZero(const std::u16string& units) {
    return units.substr(0, units.find(u'\0'));
}

// The device instance id of a device element's parent, where the system records it.
std::optional<std::u16string> ParentInstanceId(HDEVINFO set, SP_DEVINFO_DATA& deviceData) {
    // DEVPKEY_Device_Parent
    static constexpr DEVPROPKEY kParent = {
        {0x4340a6c5, 0x93fa, 0x4706, {0x97, 0x2c, 0x7b, 0x64, 0x80, 0x08, 0xa5, 0xa7}}, 8};
    DEVPROPTYPE type = 0;
    DWORD size = 0;
    SetupDiGetDevicePropertyW(set, &deviceData, &kParent, &type, nullptr, 0, &size, 0);
    if (size < sizeof(char16_t)) {
        return std::nullopt;
    }
    std::vector<BYTE> value(size);
    if (!SetupDiGetDevicePropertyW(set, &deviceData, &kParent, &type, value.data(), size, nullptr,
                                   0) ||
        type != DEVPROP_TYPE_STRING) {
        return std::nullopt;
    }
    return UpToFirstZero(*HardwareIdsFromProperty(value));
}

// Where a device is plugged in: the location information (as Device Manager shows it, e.g.
// "Port_#0002.Hub_#0003") of the device or of its nearest ancestor that has one. A HID device
// of a USB board has none of its own; its USB device, one or two levels up, has.
std::optional<std::u16string> LocationOf(HDEVINFO set, SP_DEVINFO_DATA deviceData) {
    // The HID device, a USB composite device's interface, the USB device.
    constexpr int kLevels = 3;
    std::optional<DeviceInfoSet> ancestor;
    for (int level = 0; level < kLevels; ++level) {
        if (const auto location = RegistryProperty(set, deviceData, SPDRP_LOCATION_INFORMATION)) {
            return UpToFirstZero(*location);
        }
        const std::optional<std::u16string> parent = ParentInstanceId(set, deviceData);
        if (!parent) {
            return std::nullopt;
        }
        ancestor.emplace(SetupDiCreateDeviceInfoList(nullptr, nullptr));
        set = ancestor->get();
        deviceData = SP_DEVINFO_DATA{};
        deviceData.cbSize = sizeof deviceData;
        if (!ancestor->valid() ||
            !SetupDiOpenDeviceInfoW(set, AsWide(*parent), nullptr, 0, &deviceData)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// One interface of the enumeration: its hardware-ID list comes from the device element that
// owns the interface. The set's own order pairs with nothing: Wine keeps an unplugged device
// in the set of present devices without its interface.
class InterfaceEntry : public device::HidInterfaceEntry {
  public:
    InterfaceEntry(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA& interfaceData,
                   decltype(&HidD_GetSerialNumberString) getSerialNumber)
        : m_set(set), m_interfaceData(interfaceData), m_pfnGetSerialNumber(getSerialNumber) {}

    // From the first of the device's hardware IDs, which Windows makes of its USB ids.
    std::optional<device::HidIds> ReadIds() override {
        auto deviceData = DeviceElement();
        const auto hardwareIds =
            deviceData ? RegistryProperty(m_set, *deviceData, SPDRP_HARDWAREID) : std::nullopt;
        return hardwareIds ? IdsFromHardwareIds(*hardwareIds) : std::nullopt;
    }

    std::optional<std::u16string> ReadLocation() override {
        const auto deviceData = DeviceElement();
        return deviceData ? LocationOf(m_set, *deviceData) : std::nullopt;
    }

    // Asked of the device itself, through a handle that may neither read nor write, which any
    // user may open even while another program has the device open.
    std::optional<std::u16string> ReadSerialNumber() override {
        const auto path = ReadDevicePath();
        if (!path || m_pfnGetSerialNumber == nullptr) {
            return std::nullopt;
        }
        const OwnedHandle device(CreateFileW(AsWide(*path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
        if (device.get() == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        // A USB string descriptor holds at most 126 units; room for them and a terminator.
        wchar_t serial[127] = {};
        if (!m_pfnGetSerialNumber(device.get(), serial, sizeof serial - sizeof serial[0])) {
            return std::u16string();  // the device has no serial number string
        }
        return std::u16string(reinterpret_cast<const char16_t*>(serial));
    }

    std::optional<std::u16string> ReadDevicePath() override {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(m_set, &m_interfaceData, nullptr, 0, &size, nullptr);
        constexpr DWORD kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
        if (size <= kPathOffset) {
            return std::nullopt;
        }
        // Kept in DWORDs so that the record is aligned as the platform expects.
        std::vector<DWORD> record((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(record.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(m_set, &m_interfaceData, detail, size, nullptr,
                                              nullptr)) {
            return std::nullopt;
        }
        return DevicePathFromDetailRecord(
            std::span(reinterpret_cast<const std::uint8_t*>(record.data()), size));
    }

  private:
    // The device element that owns the interface.
    std::optional<SP_DEVINFO_DATA> DeviceElement() {
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        // Without room for the path the call fails for want of a buffer, and still names the
        // device element.
        if (!SetupDiGetDeviceInterfaceDetailW(m_set, &m_interfaceData, nullptr, 0, nullptr,
                                              &deviceData) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return std::nullopt;
        }
        return deviceData;
    }

    HDEVINFO m_set;
    SP_DEVICE_INTERFACE_DATA m_interfaceData;
    decltype(&HidD_GetSerialNumberString) m_pfnGetSerialNumber;
};

}  // namespace

bool VisitHidInterfaces(const GUID& hidClass, decltype(&HidD_GetSerialNumberString) getSerialNumber,
                        const std::function<bool(device::HidInterfaceEntry&)>& visitor) {
    const DeviceInfoSet set(
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid()) {
        return false;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidClass, index, &interfaceData)) {
            return true;
        }
        InterfaceEntry entry(set.get(), interfaceData, getSerialNumber);
        if (visitor(entry)) {
            return true;
        }
    }
}

}  // namespace win32
