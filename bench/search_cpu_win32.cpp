// CPU and wall time of one search for the board on SetupAPI, the mean over many: the connection
// supervisor's listing of every board, which takes the boards' serial numbers and locations from
// its last listing, and a listing that asks every board for them, as the supervisor's does when
// boards first appear. Run beside the plugged boards
// and their decoys.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "cpu_time_win32.h"
#include "device/board_list.h"
#include "platform/win32/hid_win32.h"

namespace {

constexpr int kSearches = 200;
constexpr int kVid = 0x04D8;
constexpr int kPid = 0x003F;

double WallSeconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Measure(const char* what, const std::function<void()>& search) {
    const double cpuStart = ProcessCpuSeconds();
    const double serverStart = WineserverCpuSeconds();
    const double wallStart = WallSeconds();
    for (int round = 0; round < kSearches; ++round) {
        search();
    }
    const double cpu = (ProcessCpuSeconds() - cpuStart) / kSearches;
    const double server = (WineserverCpuSeconds() - serverStart) / kSearches;
    const double wall = (WallSeconds() - wallStart) / kSearches;

    std::printf("%s, mean of %d\n", what, kSearches);
    std::printf("  CPU of the searching process: %8.3f ms\n", cpu * 1e3);
    if (serverStart >= 0) {
        std::printf("  CPU of the wineserver:        %8.3f ms\n", server * 1e3);
    }
    std::printf("  wall time:                    %8.3f ms\n", wall * 1e3);
    std::printf("  searching process at one search every 10 ms: %6.1f %% of one core\n",
                100.0 * cpu / 0.010);
}

}  // namespace

int main() {
    win32::Win32HidPort port;
    const auto boards =
        device::ListBoards(port, kVid, kPid).value_or(std::vector<device::BoardListing>{});
    std::printf("board %s, %zu boards listed\n", boards.empty() ? "NOT found" : "found",
                boards.size());

    Measure("every board, names from the last listing",
            [&] { device::ListBoards(port, kVid, kPid, boards); });
    Measure("every board, each asked for its names", [&] { device::ListBoards(port, kVid, kPid); });
    return 0;
}
