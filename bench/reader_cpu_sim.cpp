// CPU time that a reader uses over 2 s while its read is pending and no report arrives, on the
// simulated bus: CHidDevice's waiting reader beside a reader that polls the read's outcome.
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "device/hid_device.h"
#include "platform/sim/sim_bus.h"
#include "reader_figures.h"

namespace {

constexpr auto kSpan = std::chrono::seconds(2);

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The process's CPU time over the span while this thread sleeps: the reader's share.
double CpuOverSpan() {
    const double start = ProcessCpuSeconds();
    std::this_thread::sleep_for(kSpan);
    return ProcessCpuSeconds() - start;
}

void IgnoreText(void*, const char16_t*) {}

double WaitingReaderCpu() {
    sim::SimBus bus;
    device::SetHidPort(&bus);
    const std::u16string path = u"\\\\?\\hid#vid_04d8&pid_003f#bench";
    bus.Attach({{0x04D8, 0x003F}, path});
    CHidDevice device;
    if (!device.Open(path, nullptr, IgnoreText)) {
        std::puts("open failed");
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the reader reach its read
    const double cpu = CpuOverSpan();
    device.Close();
    return cpu;
}

// The baseline: asks whether the read has completed, without waiting, turn after turn.
double PollingReaderCpu() {
    std::atomic<bool> handleOpen{true};
    std::atomic<bool> readCompleted{false};
    std::thread poller([&] {
        while (handleOpen.load()) {
            if (readCompleted.load()) {
                readCompleted.store(false);
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpu = CpuOverSpan();
    handleOpen.store(false);
    poller.join();
    return cpu;
}

}  // namespace

int main() {
    const double waiting = WaitingReaderCpu();
    const double polling = PollingReaderCpu();
    PrintReaderFigures("native simulated bus", waiting, polling);
    return 0;
}
