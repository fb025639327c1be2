// From a click on "ポート入力" to the level checkboxes showing the board's reply, in the main
// dialog on the real window system and HID devices (in this process, as Porvik.exe runs it),
// beside a bare WriteFile/ReadFile round trip of the same command on the same board, the floor:
// median and 99th percentile over 200 of each. Run beside a plugged board (scripts/with-board.sh).
//
// Before each click one level checkbox is set to the state opposite to the one the board reports,
// and the click counts as shown once that checkbox has the reported state again and has been
// painted. Clicks are 30 ms apart, longer than the display period by which the dialog holds back
// changes that follow each other closely, as a person's clicks are.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/support/pass_through_link.h"
#include "afx/ui_port.h"
#include "connected_dialog_win32.h"
#include "device/board_list.h"
#include "device/hid_device.h"
#include "device/hid_port.h"
#include "latency_figures.h"
#include "panel/control_ids.h"
#include "platform/win32/hid_win32.h"
#include "platform/win32/ui_win32.h"

namespace {

constexpr int kClicks = 200;
constexpr DWORD kGapMs = 30;
constexpr DWORD kShownTimeoutMs = 5000;
// The level checkbox watched; a pin that is an input, as every pin of a board just connected.
constexpr int kWatchedLevel = IDC_RC0;
constexpr DWORD kReportLength = 65;

double NowMs() {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1e3 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The real HID port, noting when the last write began and when the last read completed.
class TimingHidPort : public win32::Win32HidPort {
  public:
    std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                          device::OpenError* why = nullptr) override {
        auto link = win32::Win32HidPort::Open(path, why);
        return link ? std::make_unique<TimingLink>(*this, std::move(link)) : nullptr;
    }

    std::atomic<double> writeBeganAtMs{0};
    std::atomic<double> readAtMs{0};

  private:
    class TimingLink : public PassThroughLink {
      public:
        TimingLink(TimingHidPort& port, std::unique_ptr<device::HidLink> link)
            : PassThroughLink(std::move(link)), m_port(port) {}
        device::WriteOutcome WriteReport(const std::uint8_t* report, std::size_t length,
                                         std::chrono::milliseconds timeout) override {
            m_port.writeBeganAtMs.store(NowMs());
            return PassThroughLink::WriteReport(report, length, timeout);
        }
        device::ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) override {
            const auto outcome = PassThroughLink::ReadReport(buffer, length);
            m_port.readAtMs.store(NowMs());
            return outcome;
        }

      private:
        TimingHidPort& m_port;
    };
};

// What the watched checkbox's window procedure sees, on the UI thread.
struct CheckboxWatch {
    WNDPROC original = nullptr;
    std::atomic<int> awaitedState{-1};
    bool awaitingPaint = false;
    HANDLE shown = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<double> shownAtMs{0};

    void Shown() {
        awaitedState.store(-1);
        shownAtMs.store(NowMs());
        SetEvent(shown);
    }
} watch;

LRESULT CALLBACK WatchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(watch.original, window, message, wParam, lParam);
    if (message == BM_SETCHECK && static_cast<int>(wParam) == watch.awaitedState.load()) {
        // Shown now if the button painted itself at once, else once its paint has run.
        if (GetUpdateRect(window, nullptr, FALSE)) {
            watch.awaitingPaint = true;
        } else {
            watch.Shown();
        }
    } else if (message == WM_PAINT && watch.awaitingPaint) {
        watch.awaitingPaint = false;
        watch.Shown();
    }
    return result;
}

// A press and release of the left button in the middle of `button`, as the mouse makes them.
void ClickButton(HWND button) {
    RECT client;
    GetClientRect(button, &client);
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    PostMessageW(button, WM_LBUTTONUP, 0, middle);
}

// Milliseconds of each click: from the press to the reply shown, and its parts: to the write of
// the command, from there to the reply read, from there to the reply shown.
struct ClickTimes {
    std::vector<double> toPanel;
    std::vector<double> toWrite;
    std::vector<double> writeToRead;
    std::vector<double> readToPanel;
};

// Empty when a reply was never shown.
ClickTimes ClicksToPanel(HWND dialog, const TimingHidPort& port) {
    const HWND checkbox = GetDlgItem(dialog, kWatchedLevel);
    const HWND button = GetDlgItem(dialog, IDC_PORT_IN);
    const int reported = static_cast<int>(SendMessageW(checkbox, BM_GETCHECK, 0, 0));
    watch.original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(checkbox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchingProc)));
    ClickTimes times;
    for (int click = 0; click < kClicks; ++click) {
        SendMessageW(checkbox, BM_SETCHECK, reported == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED,
                     0);
        Sleep(kGapMs);
        watch.awaitedState.store(reported);
        const double clickedAt = NowMs();
        ClickButton(button);
        if (WaitForSingleObject(watch.shown, kShownTimeoutMs) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "click %d: the reply was never shown\n", click + 1);
            times = {};
            break;
        }
        const double shownAt = watch.shownAtMs.load();
        times.toPanel.push_back(shownAt - clickedAt);
        times.toWrite.push_back(port.writeBeganAtMs.load() - clickedAt);
        times.writeToRead.push_back(port.readAtMs.load() - port.writeBeganAtMs.load());
        times.readToPanel.push_back(shownAt - port.readAtMs.load());
    }
    SetWindowLongPtrW(checkbox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watch.original));
    return times;
}

// Milliseconds of each bare round trip: the port input command written, reports read until its
// reply; empty when the board could not be opened or a write or read failed.
std::vector<double> BareRoundTrips(const std::u16string& path) {
    const HANDLE board =
        CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (board == INVALID_HANDLE_VALUE) {
        return {};
    }
    unsigned char command[kReportLength] = {0, 'g'};
    auto micros = TimeEach(kClicks, [&] {
        DWORD done = 0;
        if (!WriteFile(board, command, sizeof command, &done, nullptr)) {
            return false;
        }
        while (true) {
            char reply[kReportLength] = {};
            if (!ReadFile(board, reply, sizeof reply, &done, nullptr)) {
                return false;
            }
            // The port state reply: "b l:.. t:.. w:.. a:..  c l:.. t:.. a:..".
            if (std::string(reply + 1).starts_with("b l:")) {
                return true;
            }
        }
    });
    CloseHandle(board);
    for (double& value : micros) {
        value /= 1e3;
    }
    return micros;
}

}  // namespace

int wmain() {
    win32::Win32UiPort uiPort;
    TimingHidPort hidPort;
    afx::SetUiPort(&uiPort);
    device::SetHidPort(&hidPort);

    ClickTimes clicks;
    if (!connected_dialog::RunConnectedDialog(
            [&](HWND dialog) { clicks = ClicksToPanel(dialog, hidPort); })) {
        std::fprintf(stderr, "no board was connected\n");
        return 1;
    }
    const auto boards = device::ListBoards(hidPort, 0x04D8, 0x003F);
    if (clicks.toPanel.empty() || !boards || boards->empty()) {
        return 1;
    }
    const std::vector<double> floor = BareRoundTrips(boards->front().path);
    if (floor.empty()) {
        std::fprintf(stderr, "the bare round trips failed\n");
        return 1;
    }
    const LatencyFigures ours = Summarise(clicks.toPanel);
    const LatencyFigures bare = Summarise(floor);
    std::printf(
        "click on the port input button to the level checkboxes showing the reply, %d "
        "each, ms:\n",
        kClicks);
    std::printf("  %-6s %8s %8s %8s\n", "", "median", "p99", "worst");
    std::printf("  %-6s %8.2f %8.2f %8.2f\n", "ours", ours.median, ours.p99, ours.worst);
    std::printf("  %-6s %8.2f %8.2f %8.2f\n", "floor", bare.median, bare.p99, bare.worst);
    const auto part = [](const char* name, const std::vector<double>& millis) {
        const LatencyFigures figures = Summarise(millis);
        std::printf("    %-24s %8.2f %8.2f %8.2f\n", name, figures.median, figures.p99,
                    figures.worst);
    };
    std::printf("  ours in parts:\n");
    part("press to write", clicks.toWrite);
    part("write to reply read", clicks.writeToRead);
    part("reply read to shown", clicks.readToPanel);
    std::printf(
        "  ours: Porvik.exe's dialog, from the mouse button's press to the checkbox painted;\n"
        "  floor: WriteFile of the same command and ReadFile to its reply on one thread.\n");
    std::printf("click-to-panel-ms-median ours=%.2f floor=%.2f\n", ours.median, bare.median);
    return 0;
}
