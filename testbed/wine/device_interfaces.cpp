/*
 * Walks the present, enabled device interfaces of a class through SetupAPI and finds or changes
 * the devices behind them. One template owns the device information set for the length of a walk
 * and hands each interface to a visitor, which ends the walk by returning true. The listing and
 * the location setter are such visitors, and the lookup by instance number searches the listing.
 * Nothing is kept between calls, so each one enumerates afresh.
 */
#include "device_interfaces.h"

// MinGW-w64's hidsdi.h declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <algorithm>
#include <cwctype>

namespace testbed {

namespace {

// Calls `visit` with the path and the device element of each enabled interface of
// `interfaceClass`, in enumeration order, until it returns true.
template <typename Visit>
void ForEachPresentInterface(const GUID& interfaceClass, Visit visit) {
    const HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return;
    }
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD index = 0;
         SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &interfaceData);
         ++index) {
        DWORD size = 0;
        // With no buffer this call fails by design, but leaves the needed byte count in `size`.
        SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr);
        // DWORD elements keep the record aligned for the structure; 10 bytes give 4 elements, and
        // a size of 0 still gives one to hold cbSize.
        std::vector<DWORD> record((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(record.data());
        // SetupAPI expects the size of the fixed structure here, not that of the whole record.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        if (SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr,
                                             &deviceData) &&
            visit(std::wstring(detail->DevicePath), set, deviceData)) {
            // Leaves only the loop, so the set is still destroyed below.
            break;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
}

}  // namespace

std::vector<std::wstring> PresentInterfacePaths(const GUID& interfaceClass) {
    std::vector<std::wstring> paths;
    ForEachPresentInterface(interfaceClass, [&](std::wstring path, HDEVINFO, SP_DEVINFO_DATA&) {
        paths.push_back(std::move(path));
        return false;
    });
    return paths;
}

bool SetLocationOfHidInterface(const std::wstring& interfacePath, const std::wstring& location) {
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    bool set = false;
    ForEachPresentInterface(
        hidClass, [&](const std::wstring& path, HDEVINFO devices, SP_DEVINFO_DATA& deviceData) {
            // The comparison is case-sensitive, so the path must be spelled as the enumeration
            // gives it.
            if (path != interfacePath) {
                return false;
            }
            // The length is in bytes and includes the terminating null: "abc" is stored as 8.
            set = SetupDiSetDeviceRegistryPropertyW(
                devices, &deviceData, SPDRP_LOCATION_INFORMATION,
                reinterpret_cast<const BYTE*>(location.c_str()),
                static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
            return true;
        });
    return set;
}

std::wstring HidInterfaceOfChild(unsigned long instance) {
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    // hidclass gives the HID device the child's instance id: "\\?\hid#vid_..&pid_..#<n>#{...}".
    const std::wstring marker = L"#" + std::to_wstring(instance) + L"#";
    for (const std::wstring& path : PresentInterfacePaths(hidClass)) {
        std::wstring lowered = path;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](wchar_t unit) { return static_cast<wchar_t>(std::towlower(unit)); });
        // The closing # in the marker keeps instance 1 from matching "#12#".
        if (lowered.starts_with(L"\\\\?\\hid#") && lowered.find(marker) != std::wstring::npos) {
            return path;
        }
    }
    return {};
}

}  // namespace testbed
