// The program's CPU while connected to a board, measured in this process over 10 s: the main
// dialog on the real window system and HID devices, as Porvik.exe runs it, while this thread
// sleeps.
//   bench_connected_cpu_win32.exe idle    connected and idle, then a bare window that runs only
//                                         a 10 ms timer (the floor)
//   bench_connected_cpu_win32.exe stream  while the board streams input replies after a click
//                                         on the continuous port input button; also counts the
//                                         reports that reached the receive function
// Run beside a plugged board (scripts/with-board.sh); for the stream figures, with the board's
// stream period set to 1 ms first.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "afx/ui_port.h"
#include "app/porvik_dlg.h"
#include "cpu_time_win32.h"
#include "device/hid_port.h"
#include "panel/control_ids.h"
#include "platform/win32/hid_win32.h"
#include "platform/win32/ui_win32.h"

namespace {

constexpr DWORD kSettleMs = 1000;
constexpr DWORD kSpanMs = 10000;
constexpr DWORD kConnectTimeoutMs = 30000;

// The real HID port, counting the input reports that it hands to the reader.
class CountingHidPort : public win32::Win32HidPort {
  public:
    device::ReadOutcome ReadReport(device::OsHandle readHandle, std::uint8_t* buffer,
                                   std::size_t length) override {
        const auto outcome = win32::Win32HidPort::ReadReport(readHandle, buffer, length);
        if (outcome == device::ReadOutcome::Completed) {
            ++m_reports;
        }
        return outcome;
    }
    long long Reports() const { return m_reports.load(); }

  private:
    std::atomic<long long> m_reports{0};
};

HWND WindowOfThread(DWORD threadId) {
    HWND found = nullptr;
    for (DWORD waited = 0; found == nullptr && waited < kConnectTimeoutMs; waited += 50) {
        Sleep(50);
        EnumThreadWindows(
            threadId,
            [](HWND window, LPARAM context) -> BOOL {
                *reinterpret_cast<HWND*>(context) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
    }
    return found;
}

bool WaitForConnection(HWND dialog) {
    for (DWORD waited = 0; waited < kConnectTimeoutMs; waited += 50) {
        wchar_t status[64] = {};
        GetDlgItemTextW(dialog, IDC_STATUS, status, 64);
        if (std::wstring(status) == L"VID:0x04D8 / PID:0x003F") {
            return true;
        }
        Sleep(50);
    }
    return false;
}

void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Percent of one core that this process used over the span while this thread slept.
double CpuShareOverSpan() {
    const double start = ProcessCpuSeconds();
    Sleep(kSpanMs);
    return 100.0 * (ProcessCpuSeconds() - start) / (kSpanMs * 1e-3);
}

// Runs the main dialog on this thread while `measure` runs on another with the dialog's window
// once it is connected; the dialog is closed when `measure` returns.
bool RunConnectedDialog(const std::function<void(HWND)>& measure) {
    const DWORD uiThread = GetCurrentThreadId();
    bool connected = false;
    std::thread bench([&] {
        const HWND dialog = WindowOfThread(uiThread);
        connected = dialog != nullptr && WaitForConnection(dialog);
        if (connected) {
            Sleep(kSettleMs);  // past the greeting and its replies
            measure(dialog);
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    CPorvikDlg dialog;
    dialog.DoModal();
    bench.join();
    return connected;
}

double BareTimerWindowShare() {
    const HWND window = CreateWindowExW(0, L"STATIC", L"bare 10 ms timer", WS_OVERLAPPEDWINDOW, 0,
                                        0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    SetTimer(window, 1, 10, nullptr);
    const DWORD uiThread = GetCurrentThreadId();
    double share = 0;
    std::thread bench([&] {
        Sleep(kSettleMs);
        share = CpuShareOverSpan();
        PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    bench.join();
    DestroyWindow(window);
    return share;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc == 2 ? argv[1] : L"";
    if (mode != L"idle" && mode != L"stream") {
        std::fprintf(stderr, "usage: bench_connected_cpu_win32.exe idle|stream\n");
        return 2;
    }
    win32::Win32UiPort uiPort;
    CountingHidPort hidPort;
    afx::SetUiPort(&uiPort);
    device::SetHidPort(&hidPort);

    if (mode == L"idle") {
        double idleShare = 0;
        if (!RunConnectedDialog([&](HWND) { idleShare = CpuShareOverSpan(); })) {
            std::fprintf(stderr, "no board was connected\n");
            return 1;
        }
        const double floorShare = BareTimerWindowShare();
        std::printf("CPU over %.0f s, %% of one core\n", kSpanMs * 1e-3);
        std::printf("  the program, connected and idle: %7.2f %%\n", idleShare);
        std::printf("  bare 10 ms timer window:         %7.2f %%\n", floorShare);
        std::printf("  above the floor:                 %7.2f points\n", idleShare - floorShare);
        return 0;
    }

    double streamShare = 0;
    long long reports = 0;
    const bool connected = RunConnectedDialog([&](HWND dialog) {
        Click(dialog, IDC_CONT_PORT);
        Sleep(kSettleMs);
        const long long before = hidPort.Reports();
        streamShare = CpuShareOverSpan();
        reports = hidPort.Reports() - before;
        Click(dialog, IDC_CONT_END);
        Sleep(100);
    });
    if (!connected) {
        std::fprintf(stderr, "no board was connected\n");
        return 1;
    }
    std::printf("the board streaming, over %.0f s\n", kSpanMs * 1e-3);
    std::printf("  reports the receive function saw: %lld\n", reports);
    std::printf("  CPU, %% of one core:               %7.2f %%\n", streamShare);
    return 0;
}
