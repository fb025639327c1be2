/*
 * Creates the root device that the bus driver is installed on, installs the drivers from an INF,
 * and polls for the bus's control interface. Registration comes first because the update call
 * matches only devices that already exist with the hardware ID.
 */
#include "driver_install.h"

#include <windows.h>

#include <newdev.h>
#include <setupapi.h>

#include <chrono>
#include <thread>

#include "device_interfaces.h"
#include "virtual_board_control.h"

namespace testbed {

namespace {

constexpr wchar_t kBusHardwareId[] = L"VBOARD\\ROOT";

// Registers ROOT\VBOARD\0000 unless it exists already.
void RegisterRootDevice() {
    const HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE) {
        return;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Without a flag to generate an ID the name is taken literally, so creation fails when the
    // device exists and the registration below is skipped.
    if (SetupDiCreateDeviceInfoW(set, L"ROOT\\VBOARD\\0000", &GUID_NULL, nullptr, nullptr, 0,
                                 &device)) {
        // A multi-string: the id, then an empty string.
        static const wchar_t kHardwareIds[] = L"VBOARD\\ROOT\0";
        // sizeof counts both nulls: 11 characters and 2 terminators make 26 bytes.
        SetupDiSetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID,
                                          reinterpret_cast<const BYTE*>(kHardwareIds),
                                          sizeof kHardwareIds);
        // Until this call the device is only an element of the set.
        SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &device);
    }
    SetupDiDestroyDeviceInfoList(set);
}

}  // namespace

bool InstallVirtualBoardBus(const std::wstring& infPath) {
    RegisterRootDevice();
    BOOL rebootRequired = FALSE;
    return UpdateDriverForPlugAndPlayDevicesW(nullptr, kBusHardwareId, infPath.c_str(),
                                              INSTALLFLAG_FORCE, &rebootRequired);
}

std::wstring WaitForVirtualBoardBus(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        std::vector<std::wstring> paths = PresentInterfacePaths(kVirtualBoardControlInterface);
        if (!paths.empty()) {
            return paths.front();
        }
        // Checked after the lookup, so even a zero limit looks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace testbed
