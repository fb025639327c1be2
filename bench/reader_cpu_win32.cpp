// CPU time that a reader uses over 2 s while its overlapped read is pending and no report
// arrives, on a named pipe standing in for the board: CHidDevice's waiting reader beside a
// reader that polls GetOverlappedResult without waiting, turn after turn.
#include <windows.h>

#include <atomic>
#include <thread>

#include "cpu_time_win32.h"
#include "device/hid_device.h"
#include "pipe_device.h"
#include "reader_figures.h"

namespace {

constexpr DWORD kSpanMs = 2000;

double CpuOverSpan() {
    const double start = ProcessCpuSeconds();
    Sleep(kSpanMs);
    return ProcessCpuSeconds() - start;
}

void IgnoreText(void*, const char16_t*) {}

double WaitingReaderCpu() {
    PipeDevice pipe;
    PipeAsDevicePort port;
    device::SetHidPort(&port);
    CHidDevice device;
    if (!device.Open(pipe.path(), nullptr, IgnoreText)) {
        std::puts("open failed");
        return 0;
    }
    Sleep(50);  // let the reader reach its read
    const double cpu = CpuOverSpan();
    device.Close();
    return cpu;
}

double PollingReaderCpu() {
    PipeDevice pipe;
    const auto* path = reinterpret_cast<const wchar_t*>(pipe.path().c_str());
    const HANDLE read = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (read == INVALID_HANDLE_VALUE) {
        std::puts("open failed");
        return 0;
    }
    std::atomic<bool> handleOpen{true};
    std::thread poller([&] {
        unsigned char report[PipeDevice::kReportLength];
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        BOOL succeeded = ReadFile(read, report, sizeof report, nullptr, &overlapped);
        while (handleOpen.load()) {
            const DWORD error = GetLastError();
            if (succeeded || (error != ERROR_IO_PENDING && error != ERROR_IO_INCOMPLETE)) {
                break;
            }
            DWORD received = 0;
            succeeded = GetOverlappedResult(read, &overlapped, &received, FALSE);
        }
        CancelIoEx(read, &overlapped);
        DWORD received = 0;
        GetOverlappedResult(read, &overlapped, &received, TRUE);
        CloseHandle(overlapped.hEvent);
    });
    Sleep(50);
    const double cpu = CpuOverSpan();
    handleOpen.store(false);
    poller.join();
    CloseHandle(read);
    return cpu;
}

}  // namespace

int main() {
    const double waiting = WaitingReaderCpu();
    const double polling = PollingReaderCpu();
    PrintReaderFigures("Win32 overlapped named pipe", waiting, polling);
    return 0;
}
