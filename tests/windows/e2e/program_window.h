#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;

// Long enough for Wine on a busy machine; every wait ends as soon as its condition holds.
inline constexpr auto kDeadline = std::chrono::seconds(10);
inline constexpr UINT kMessageTimeoutMs = 5000;
inline constexpr wchar_t kConnectedStatus[] = L"VID:0x04D8 / PID:0x003F";

// CMake hands over the host's paths; under Wine a Unix path becomes its DOS form first.
std::wstring HostPath(const char* path);
bool StartsWith(const std::wstring& text, const std::wstring& prefix);
bool WaitUntil(const std::function<bool()>& condition, Clock::duration deadline = kDeadline);

inline double Milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

// A program started with its standard output and error going into a pipe whose reading end the
// caller owns, as do the process's handles.
struct ProgramWithOutput {
    PROCESS_INFORMATION process{};
    HANDLE output = nullptr;
};
// Starts a program (a host path) with its arguments; the pipe holds pipeBytes (0: the system's
// room) before the program waits for a reader. Nothing when it could not start.
std::optional<ProgramWithOutput> StartWithOutputPipe(const char* program,
                                                     const std::wstring& arguments,
                                                     DWORD pipeBytes = 0);

// A visible dialog of the process with the given caption, or null.
HWND FindDialogOf(DWORD processId, const wchar_t* caption);
// A visible dialog owned by `owner`, such as the save-file dialog or its confirmation box.
HWND FindDialogOwnedBy(HWND owner);

// The recording's status line under the trend window's buttons.
std::wstring RecordingStatus(HWND trend);
// How many line ends the file holds; 0 when it cannot be read.
std::size_t CountLines(const std::wstring& path);

// Pixels as they were on screen, rows from the bottom up as a BMP keeps them.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<RGBQUAD> pixels;

    // (0, 0) is the top left.
    const RGBQUAD& At(int x, int y) const {
        return pixels[static_cast<std::size_t>((height - 1 - y) * width + x)];
    }
};

// Write what is on screen as a 32-bit bottom-up BMP: the window, frame included, or the part of
// the screen that both windows cover.
bool SaveWindowBitmap(HWND window, const std::wstring& path);
bool SaveScreenOfWindows(HWND first, HWND second, const std::wstring& path);
// What the window's client area shows; empty when it could not be read.
Screenshot CaptureClientArea(HWND window);

// Owns one running program of ours and its main dialog "Porvik", and reads and drives its
// controls the way a person's clicks reach them; a test that fails midway leaves no process
// behind.
class ProgramWindowTest : public ::testing::Test {
  protected:
    // Starts the program (a host path) and waits for its dialog.
    void StartProgram(const char* program);
    void TearDown() override;

    HWND Control(int id) const { return GetDlgItem(dialog_, id); }
    // SendMessage with a time limit, so that a hung program fails the test instead of holding it.
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;
    void Click(int id) const { Send(Control(id), BM_CLICK, 0, 0); }
    // Opens the ADC trend window from the system menu; null when it did not appear.
    HWND OpenTrendWindow() const;
    // Clicks "記録開始..." in the trend window and answers the save dialog with `file`; returns
    // that dialog, or null when none opened. A question before a file is replaced stays open.
    HWND AskToRecordInto(HWND trend, const std::wstring& file) const;
    std::wstring Text(int id) const;
    bool Checked(int id) const { return Send(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
    std::vector<std::wstring> LogLines() const;
    std::wstring LastLogLine() const;

    // The status line shows the board, and its answers to "v" and "i" are the whole log.
    void WaitForGreeting() const;
    void CloseWithEndButtonAndExpectCleanExit();

    PROCESS_INFORMATION process_{};
    HWND dialog_ = nullptr;
};

}  // namespace e2e
