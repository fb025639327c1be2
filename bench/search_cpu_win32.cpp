// CPU and wall time of one search for the board (CHidDevice::FindDevices on SetupAPI), the mean
// over many. Run beside the plugged board and its decoys.
#include <windows.h>

#include <cstdio>
#include <string>

#include "cpu_time_win32.h"
#include "device/hid_device.h"
#include "platform/win32/hid_win32.h"

namespace {

constexpr int kSearches = 200;

double WallSeconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main() {
    win32::Win32HidPort port;
    device::SetHidPort(&port);
    CHidDevice device;
    std::u16string path;
    const int found = device.FindDevices(0x04D8, 0x003F, &path);

    const double cpuStart = ProcessCpuSeconds();
    const double serverStart = WineserverCpuSeconds();
    const double wallStart = WallSeconds();
    for (int search = 0; search < kSearches; ++search) {
        device.FindDevices(0x04D8, 0x003F, &path);
    }
    const double cpu = (ProcessCpuSeconds() - cpuStart) / kSearches;
    const double server = (WineserverCpuSeconds() - serverStart) / kSearches;
    const double wall = (WallSeconds() - wallStart) / kSearches;

    std::printf("one search for the board, mean of %d (board %s)\n", kSearches,
                found != 0 ? "found" : "NOT found");
    std::printf("  CPU of the searching process: %8.3f ms\n", cpu * 1e3);
    if (serverStart >= 0) {
        std::printf("  CPU of the wineserver:        %8.3f ms\n", server * 1e3);
    }
    std::printf("  wall time:                    %8.3f ms\n", wall * 1e3);
    std::printf("  searching process at one search every 10 ms: %6.1f %% of one core\n",
                100.0 * cpu / 0.010);
    return 0;
}
