// The program's CPU while connected to a board, measured in this process over about 10 s (the
// span as measured): the main dialog on the real window system and HID devices, as Porvik.exe
// runs it, while this thread sleeps.
//   bench_connected_cpu_win32.exe idle    connected and idle, then a bare window that runs only
//                                         a 10 ms timer (the floor)
//   bench_connected_cpu_win32.exe stream  while the board streams input replies after a click
//                                         on the continuous port input button; also counts the
//                                         texts that the reader handed to the receive function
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
#include "connected_dialog_win32.h"
#include "cpu_time_win32.h"
#include "device/hid_port.h"
#include "panel/control_ids.h"
#include "platform/win32/hid_win32.h"
#include "platform/win32/ui_win32.h"

namespace {

using connected_dialog::kSettleMs;
using connected_dialog::RunConnectedDialog;

constexpr DWORD kSpanMs = 10000;

// The real HID port, counting the reads that completed and the texts that the reader delivered:
// the reader converts a report's text only to hand it to the receive function, once it has found
// the read handle still open after the read.
class CountingHidPort : public win32::Win32HidPort {
  public:
    device::ReadOutcome ReadReport(device::OsHandle readHandle, std::uint8_t* buffer,
                                   std::size_t length) override {
        const auto outcome = win32::Win32HidPort::ReadReport(readHandle, buffer, length);
        if (outcome == device::ReadOutcome::Completed) {
            ++m_completedReads;
        }
        return outcome;
    }
    std::size_t AnsiToWide(std::string_view text, char16_t* out, std::size_t capacity) override {
        ++m_deliveries;
        return win32::Win32HidPort::AnsiToWide(text, out, capacity);
    }
    long long CompletedReads() const { return m_completedReads.load(); }
    long long Deliveries() const { return m_deliveries.load(); }

  private:
    std::atomic<long long> m_completedReads{0};
    std::atomic<long long> m_deliveries{0};
};

void Click(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

double WallSeconds() {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// What a span of about kSpanMs, while this thread slept, took: its length as measured (a loaded
// machine wakes the thread late), percent of one core that this process used, and that the
// wineserver used, which also serves the board's controller (negative when it cannot be read),
// and how many texts `delivered` counted over it.
struct Span {
    double seconds = 0;
    double process = 0;
    double wineserver = 0;
    long long deliveries = 0;
};

Span MeasureSpan(const std::function<long long()>& delivered = [] { return 0LL; }) {
    const long long deliveriesAtStart = delivered();
    const double serverStart = WineserverCpuSeconds();
    const double cpuStart = ProcessCpuSeconds();
    const double wallStart = WallSeconds();
    Sleep(kSpanMs);
    Span span;
    span.seconds = WallSeconds() - wallStart;
    span.process = 100.0 * (ProcessCpuSeconds() - cpuStart) / span.seconds;
    span.wineserver =
        serverStart < 0 ? -1 : 100.0 * (WineserverCpuSeconds() - serverStart) / span.seconds;
    span.deliveries = delivered() - deliveriesAtStart;
    return span;
}

void PrintShares(const char* what, const Span& span) {
    std::printf("  %-34s %7.2f %% (wineserver %7.2f %%) over %.2f s\n", what, span.process,
                span.wineserver, span.seconds);
}

Span BareTimerWindowSpan() {
    const HWND window = CreateWindowExW(0, L"STATIC", L"bare 10 ms timer", WS_OVERLAPPEDWINDOW, 0,
                                        0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    SetTimer(window, 1, 10, nullptr);
    const DWORD uiThread = GetCurrentThreadId();
    Span span;
    std::thread bench([&] {
        Sleep(kSettleMs);
        span = MeasureSpan();
        PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    bench.join();
    DestroyWindow(window);
    return span;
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
        Span idle;
        if (!RunConnectedDialog([&](HWND) { idle = MeasureSpan(); })) {
            std::fprintf(stderr, "no board was connected\n");
            return 1;
        }
        const Span floor = BareTimerWindowSpan();
        std::printf("CPU, %% of one core\n");
        PrintShares("the program, connected and idle:", idle);
        PrintShares("bare 10 ms timer window (floor):", floor);
        std::printf("  above the floor: %.2f points\n", idle.process - floor.process);
        return 0;
    }

    Span stream;
    const bool connected = RunConnectedDialog([&](HWND dialog) {
        Click(dialog, IDC_CONT_PORT);
        Sleep(kSettleMs);
        stream = MeasureSpan([&] { return hidPort.Deliveries(); });
        Click(dialog, IDC_CONT_END);
        Sleep(300);  // what was under way when the board stopped arrives
    });
    if (!connected) {
        std::fprintf(stderr, "no board was connected\n");
        return 1;
    }
    std::printf("the board streaming, over %.2f s\n", stream.seconds);
    std::printf("  texts delivered to the receive function: %lld (%.0f a second)\n",
                stream.deliveries, static_cast<double>(stream.deliveries) / stream.seconds);
    std::printf("  over the whole run: %lld delivered, of %lld reads completed\n",
                hidPort.Deliveries(), hidPort.CompletedReads());
    PrintShares("CPU, % of one core:", stream);
    return 0;
}
