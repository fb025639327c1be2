// The program's CPU while connected to a board, measured in this process over about 10 s (the
// span as measured): the main dialog on the real window system and HID devices, as Porvik.exe
// runs it, while this thread sleeps.
//   bench_connected_cpu_win32.exe idle    connected and idle, then a bare window that runs only
//                                         a 10 ms timer (the floor)
//   bench_connected_cpu_win32.exe stream  while the board streams input replies after a click
//                                         on the continuous port input button; also counts the
//                                         texts that the reader handed to the receive function;
//                                         then a bare thread that loops on overlapped ReadFile
//                                         of the board streaming the same way (the floor)
// Run beside a plugged board (scripts/with-board.sh); for the stream figures, with the board's
// stream period set to 1 ms first.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../tests/support/pass_through_link.h"
#include "afx/ui_port.h"
#include "app/porvik_dlg.h"
#include "connected_dialog_win32.h"
#include "cpu_time_win32.h"
#include "device/board_list.h"
#include "device/hid_device.h"
#include "device/hid_port.h"
#include "device/report_framing.h"
#include "panel/control_ids.h"
#include "platform/win32/ansi_text_win32.h"
#include "platform/win32/hid_win32.h"
#include "platform/win32/ui_win32.h"
#include "protocol/commands.h"

namespace {

using connected_dialog::kSettleMs;
using connected_dialog::RunConnectedDialog;

constexpr DWORD kSpanMs = 10000;
// The board's report payload, after the report ID.
constexpr int kBoardPayload = 64;

// The real HID port, counting the reads that completed and the texts that the reader delivered:
// the reader decodes a report's text only to hand it to the receive function, once it has found
// the link still open after the read.
class CountingHidPort : public win32::Win32HidPort {
  public:
    std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                          device::OpenError* why = nullptr) override {
        auto link = win32::Win32HidPort::Open(path, why);
        return link ? std::make_unique<CountingLink>(std::move(link), m_completedReads) : nullptr;
    }
    const device::BoardTextCodec& TextCodec() const override { return m_codec; }
    long long CompletedReads() const { return static_cast<long long>(m_completedReads.load()); }
    long long Deliveries() const { return m_codec.decoded.load(); }

  private:
    struct CountingCodec : win32::AnsiCodePageCodec {
        std::size_t Decode(std::string_view text, char16_t* out,
                           std::size_t capacity) const override {
            ++decoded;
            return win32::AnsiCodePageCodec::Decode(text, out, capacity);
        }
        mutable std::atomic<long long> decoded{0};
    };

    std::atomic<std::uint64_t> m_completedReads{0};
    CountingCodec m_codec;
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

// Writes one command to the board and waits until it has taken it.
bool WriteCommand(HANDLE board, std::string_view command) {
    const std::vector<std::uint8_t> report = device::BuildOutputReport(command, kBoardPayload);
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    const bool done =
        (WriteFile(board, report.data(), static_cast<DWORD>(report.size()), nullptr, &overlapped) ||
         GetLastError() == ERROR_IO_PENDING) &&
        GetOverlappedResult(board, &overlapped, &written, TRUE) && written == report.size();
    CloseHandle(overlapped.hEvent);
    return done;
}

// The floor under the stream: a thread that loops on overlapped ReadFile of the board, one
// report a read with one event, while the board streams its continuous port input replies;
// `deliveries` counts the reports read. Nothing when the board could not be opened or did not
// take the commands.
std::optional<Span> BareReaderSpan(const std::u16string& path) {
    const HANDLE board = CreateFileW(
        reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (board == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::atomic<long long> reads{0};
    std::atomic<bool> stopping{false};
    std::thread reader([&] {
        std::uint8_t report[kBoardPayload + 1];
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD got = 0;
        while (!stopping.load() &&
               (ReadFile(board, report, sizeof report, nullptr, &overlapped) ||
                GetLastError() == ERROR_IO_PENDING) &&
               GetOverlappedResult(board, &overlapped, &got, TRUE)) {
            reads.fetch_add(1, std::memory_order_relaxed);
        }
        CloseHandle(overlapped.hEvent);
    });
    std::optional<Span> span;
    const std::string start(protocol::kContinuousPortCommand.begin(),
                            protocol::kContinuousPortCommand.end());
    const std::string end(protocol::kContinuousEndCommand.begin(),
                          protocol::kContinuousEndCommand.end());
    // A command to end the program's stream that the board took late would end this one too:
    // the board is asked again until it streams.
    bool streaming = false;
    for (int attempt = 0; attempt < 3 && !streaming; ++attempt) {
        const long long before = reads.load();
        if (!WriteCommand(board, start)) {
            break;
        }
        Sleep(kSettleMs);
        streaming = reads.load() - before > 10;
    }
    if (streaming) {
        span = MeasureSpan([&] { return reads.load(); });
    }
    const bool ended = WriteCommand(board, end);
    Sleep(300);  // what was under way when the board stopped arrives
    stopping.store(true);
    CancelIoEx(board, nullptr);
    reader.join();
    CloseHandle(board);
    return ended ? span : std::nullopt;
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
        std::printf("wine-idle-cpu-pct ours=%.2f floor=%.2f\n", idle.process, floor.process);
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
    const auto boards = device::ListBoards(device::GetHidPort(), 0x04D8, 0x003F);
    if (!boards || boards->empty()) {
        std::fprintf(stderr, "the board was not found for the bare reader\n");
        return 1;
    }
    const std::optional<Span> floor = BareReaderSpan(boards->front().path);
    if (!floor) {
        std::fprintf(stderr, "the bare reader could not stream the board\n");
        return 1;
    }
    const auto perSecond = [](const Span& span) {
        return static_cast<double>(span.deliveries) / span.seconds;
    };
    std::printf("the board streaming, %.2f s for the program and %.2f s for the bare reader\n",
                stream.seconds, floor->seconds);
    std::printf("  texts delivered to the receive function: %lld (%.0f a second)\n",
                stream.deliveries, perSecond(stream));
    std::printf("  over the program's whole run: %lld delivered, of %lld reads completed\n",
                hidPort.Deliveries(), hidPort.CompletedReads());
    std::printf("  reports the bare reader read: %lld (%.0f a second)\n", floor->deliveries,
                perSecond(*floor));
    std::printf("CPU, %% of one core\n");
    PrintShares("the program:", stream);
    PrintShares("bare ReadFile loop (floor):", *floor);
    std::printf(
        "wine-stream-cpu-pct ours=%.2f floor=%.2f wineserver-ours=%.2f "
        "wineserver-floor=%.2f\n",
        stream.process, floor->process, stream.wineserver, floor->wineserver);
    return 0;
}
