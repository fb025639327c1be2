// PorvikDemo.exe end to end: the real program in a process of its own, on its simulated board,
// driven only through its window the way a person's clicks reach it, and read back from its
// controls.
#include <gtest/gtest.h>

#include <windows.h>

#include <dlgs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../../res/resource.h"
#include "app/trend_dialog_template.h"
#include "panel/control_ids.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Long enough for Wine on a busy machine; every wait ends as soon as its condition holds.
constexpr auto kDeadline = 10s;
// A continuous input streams a reply every 50 ms; this much silence means the stream is off.
constexpr auto kQuietSpan = 300ms;
constexpr UINT kMessageTimeoutMs = 5000;

constexpr wchar_t kConnectedStatus[] = L"VID:0x04D8 / PID:0x003F";
constexpr wchar_t kHideLabel[] = L"連続非表示";
constexpr wchar_t kShowLabel[] = L"連続表示";
constexpr int kAn4Index = 1;

std::wstring Widen(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// CMake hands over the host's paths; under Wine a Unix path becomes its DOS form first.
std::wstring HostPath(const char* path) {
    using ToDosName = WCHAR*(CDECL*)(LPCSTR);
    const FARPROC proc =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name");
    if (path[0] != '/' || proc == nullptr) {
        return Widen(path);
    }
    WCHAR* dosName = reinterpret_cast<ToDosName>(reinterpret_cast<void*>(proc))(path);
    std::wstring result = dosName != nullptr ? dosName : Widen(path);
    HeapFree(GetProcessHeap(), 0, dosName);
    return result;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool WaitUntil(const std::function<bool()>& condition, Clock::duration deadline = kDeadline) {
    const auto end = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// True once `read` has given the same value for kQuietSpan.
bool WaitUntilSteady(const std::function<std::wstring()>& read) {
    std::wstring last = read();
    auto since = Clock::now();
    return WaitUntil([&] {
        std::wstring now = read();
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        }
        return Clock::now() - since >= kQuietSpan;
    });
}

// "0x" and at least four upper-case hexadecimal digits.
bool IsShownAdcValue(const std::wstring& text) {
    if (text.size() < 6 || !StartsWith(text, L"0x")) {
        return false;
    }
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (!std::iswdigit(text[i]) && !(text[i] >= L'A' && text[i] <= L'F')) {
            return false;
        }
    }
    return true;
}

std::wstring UpperCase(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return text;
}

// A visible dialog of the process with the given caption.
HWND FindDialogOf(DWORD processId, const wchar_t* caption) {
    struct Search {
        DWORD processId;
        const wchar_t* caption;
        HWND found;
    } search{processId, caption, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t className[16] = {};
            wchar_t caption[32] = {};
            GetClassNameW(window, className, 16);
            GetWindowTextW(window, caption, 32);
            if (owner == s->processId && IsWindowVisible(window) &&
                std::wstring(className) == L"#32770" && std::wstring(caption) == s->caption) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Writes `width` by `height` pixels of `source` from (x, y) as a 32-bit bottom-up BMP.
bool SaveBitmap(HDC source, int x, int y, int width, int height, const std::wstring& path) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(width * height * 4);

    HDC memoryDc = CreateCompatibleDC(source);
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &pixels, nullptr, 0);
    bool copied = false;
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        copied = BitBlt(memoryDc, 0, 0, width, height, source, x, y, SRCCOPY) != FALSE;
        GdiFlush();
        // Text drawing leaves the fourth byte 0, which viewers read as transparent.
        auto* pixel = static_cast<RGBQUAD*>(pixels);
        for (int i = 0; i < width * height; ++i) {
            pixel[i].rgbReserved = 0xFF;
        }
        SelectObject(memoryDc, previous);
    }
    bool written = false;
    if (copied) {
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + header.biSizeImage;
        if (FILE* out = _wfopen(path.c_str(), L"wb")) {
            written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                      std::fwrite(&header, sizeof header, 1, out) == 1 &&
                      std::fwrite(pixels, header.biSizeImage, 1, out) == 1;
            written = std::fclose(out) == 0 && written;
        }
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    DeleteDC(memoryDc);
    return written;
}

// What the window shows on screen, frame included.
bool SaveWindowBitmap(HWND window, const std::wstring& path) {
    RECT frame{};
    GetWindowRect(window, &frame);
    HDC windowDc = GetWindowDC(window);
    const bool saved =
        SaveBitmap(windowDc, 0, 0, frame.right - frame.left, frame.bottom - frame.top, path);
    ReleaseDC(window, windowDc);
    return saved;
}

// The part of the screen that both windows cover, frames included.
bool SaveScreenOfWindows(HWND first, HWND second, const std::wstring& path) {
    RECT a{};
    RECT b{};
    GetWindowRect(first, &a);
    GetWindowRect(second, &b);
    RECT both{};
    UnionRect(&both, &a, &b);
    HDC screenDc = GetDC(nullptr);
    const bool saved = SaveBitmap(screenDc, both.left, both.top, both.right - both.left,
                                  both.bottom - both.top, path);
    ReleaseDC(nullptr, screenDc);
    return saved;
}

// Owns one running PorvikDemo.exe and its main dialog; a test that fails midway leaves no
// process behind.
class PorvikDemoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::wstring commandLine = L"\"" + HostPath(PORVIK_DEMO_EXE) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &process_))
            << "cannot start " << PORVIK_DEMO_EXE << ", error " << GetLastError();
        ASSERT_TRUE(WaitUntil([&] {
            return (dialog_ = FindDialogOf(process_.dwProcessId, L"Porvik")) != nullptr;
        })) << "no dialog \"Porvik\" of PorvikDemo.exe appeared";
    }

    void TearDown() override {
        if (process_.hProcess == nullptr) {
            return;
        }
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, kMessageTimeoutMs);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }

    HWND Control(int id) const { return GetDlgItem(dialog_, id); }

    // SendMessage with a time limit, so that a hung program fails the test instead of holding it.
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG,
                                 kMessageTimeoutMs, &result)) {
            ADD_FAILURE() << "PorvikDemo.exe did not answer message 0x" << std::hex << message;
        }
        return static_cast<LRESULT>(result);
    }

    void Click(int id) const { Send(Control(id), BM_CLICK, 0, 0); }

    std::wstring Text(int id) const {
        HWND control = Control(id);
        const auto length = static_cast<std::size_t>(Send(control, WM_GETTEXTLENGTH, 0, 0));
        std::wstring text(length + 1, L'\0');
        const auto copied = static_cast<std::size_t>(
            Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
        text.resize(std::min(copied, length));
        return text;
    }

    bool Checked(int id) const { return Send(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }

    std::vector<std::wstring> LogLines() const {
        const std::wstring log = Text(IDC_LOG);
        std::vector<std::wstring> lines;
        if (log.empty()) {
            return lines;
        }
        std::size_t start = 0;
        for (std::size_t end; (end = log.find(L"\r\n", start)) != std::wstring::npos;
             start = end + 2) {
            lines.push_back(log.substr(start, end - start));
        }
        lines.push_back(log.substr(start));
        return lines;
    }

    std::wstring LastLogLine() const {
        const auto lines = LogLines();
        return lines.empty() ? std::wstring() : lines.back();
    }

    // The list dropped and closed again with another item chosen, as the mouse does it: the
    // list notifies its close-up.
    void ChooseAdcChannel(int index) const {
        HWND list = Control(IDC_ADC_CHANNEL);
        Send(list, CB_SHOWDROPDOWN, TRUE, 0);
        Send(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Send(list, CB_SHOWDROPDOWN, FALSE, 0);
    }

    // The first tick connects the board, which answers "v" and "i" with two lines.
    void WaitForGreeting() const {
        ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == kConnectedStatus; }))
            << "status line: \"" << Text(IDC_STATUS) << "\"";
        ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 2; }))
            << "log: \"" << Text(IDC_LOG) << "\"";
        const auto lines = LogLines();
        EXPECT_TRUE(StartsWith(lines[0], L"ver ")) << lines[0];
        EXPECT_TRUE(StartsWith(lines[1], L"b l:")) << lines[1];
    }

    void CloseWithEndButtonAndExpectCleanExit() {
        Click(IDCANCEL);
        ASSERT_EQ(WaitForSingleObject(process_.hProcess, kMessageTimeoutMs), WAIT_OBJECT_0)
            << "PorvikDemo.exe still runs after \"終了\"";
        DWORD exitCode = 1;
        GetExitCodeProcess(process_.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u);
    }

    PROCESS_INFORMATION process_{};
    HWND dialog_ = nullptr;
};

TEST_F(PorvikDemoTest, PinSettingsReachTheBoardAndItsReportedLevelsComeBack) {
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    const auto greeting = LogLines();
    ASSERT_TRUE(Checked(IDC_TRISC0) && Checked(IDC_TRISC1));
    ASSERT_FALSE(Enabled(IDC_RC0) || Enabled(IDC_RC1) || Enabled(IDC_RB4));
    ASSERT_FALSE(Checked(IDC_RB4));

    // RC0 and RC1 become outputs, RB4 an input with its pull-up, RC0 is to be driven high.
    Click(IDC_TRISC0);
    Click(IDC_TRISC1);
    EXPECT_FALSE(Checked(IDC_TRISC0) || Checked(IDC_TRISC1));
    EXPECT_TRUE(Enabled(IDC_RC0) && Enabled(IDC_RC1));
    EXPECT_FALSE(Enabled(IDC_RB4));
    Click(IDC_WPUB4);
    Click(IDC_RC0);
    EXPECT_TRUE(Checked(IDC_RC0));

    auto expected = greeting;
    Click(IDC_PORT_SETUP);
    expected.push_back(L"ok");
    EXPECT_TRUE(WaitUntil([&] { return LogLines() == expected; })) << Text(IDC_LOG);

    Click(IDC_PORT_OUT);
    expected.push_back(L"ok");
    EXPECT_TRUE(WaitUntil([&] { return LogLines() == expected; })) << Text(IDC_LOG);

    // The board reports what it was told: RB4 pulled high, RC0 and RC1 outputs with RC0 high.
    Click(IDC_PORT_IN);
    expected.push_back(L"b l:10 t:f0 w:10 a:00  c l:01 t:fc a:00");
    EXPECT_TRUE(WaitUntil([&] { return LogLines() == expected; })) << Text(IDC_LOG);
    // The level of the input RB4 is shown from the reply; the output RC0 keeps the user's tick.
    EXPECT_TRUE(WaitUntil([&] { return Checked(IDC_RB4); }));
    EXPECT_TRUE(Checked(IDC_RC0));
    EXPECT_FALSE(Checked(IDC_RC1));

    CloseWithEndButtonAndExpectCleanExit();
}

TEST_F(PorvikDemoTest, AdcChannelSingleAndContinuousReadingsHidingAndEnd) {
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    ASSERT_FALSE(Enabled(IDC_ADC_IN) || Enabled(IDC_CONT_ADC));
    ASSERT_FALSE(Enabled(IDC_RC0));
    ASSERT_TRUE(Enabled(IDC_TRISC0));

    ChooseAdcChannel(kAn4Index);
    EXPECT_EQ(Send(Control(IDC_ADC_CHANNEL), CB_GETCURSEL, 0, 0), kAn4Index);
    ASSERT_TRUE(WaitUntil([&] { return Enabled(IDC_ADC_IN) && Enabled(IDC_CONT_ADC); }))
        << "closing the list on \"AN4\" did not apply the channel";
    // RC0 is AN4: locked as an input with its level low.
    EXPECT_FALSE(Enabled(IDC_RC0) || Enabled(IDC_TRISC0));
    EXPECT_TRUE(Checked(IDC_TRISC0));
    EXPECT_FALSE(Checked(IDC_RC0));
    // The port setup and the channel selection, both acknowledged.
    EXPECT_TRUE(WaitUntil([&] { return LogLines().size() == 4; })) << Text(IDC_LOG);
    EXPECT_EQ(LogLines().back(), L"ok");

    // One reading: the box shows the value the board sent, in upper case.
    Click(IDC_ADC_IN);
    std::wstring adcReply;
    ASSERT_TRUE(WaitUntil([&] {
        adcReply = LastLogLine();
        return StartsWith(adcReply, L"adc v=0x");
    })) << Text(IDC_LOG);
    EXPECT_NE(adcReply.find(L" ch=0x04"), std::wstring::npos) << adcReply;
    const std::wstring sentValue = L"0x" + UpperCase(adcReply.substr(8, 4));
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_ADC_VALUE) == sentValue; }))
        << "ADC value box: " << Text(IDC_ADC_VALUE) << ", reply: " << adcReply;

    // Continuous readings: input replies stream in and the value follows the board's wave.
    Click(IDC_CONT_ADC);
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"inp adc=0x"); }))
        << Text(IDC_LOG);
    const std::wstring firstStreamed = Text(IDC_ADC_VALUE);
    EXPECT_TRUE(IsShownAdcValue(firstStreamed)) << firstStreamed;
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_ADC_VALUE) != firstStreamed; }))
        << "the ADC value stayed at " << firstStreamed;

    // Hidden: the log stands still while the value still moves.
    Click(IDC_CONT_HIDE);
    EXPECT_EQ(Text(IDC_CONT_HIDE), kShowLabel);
    ASSERT_TRUE(WaitUntilSteady([&] { return Text(IDC_LOG); }))
        << "input replies still reach the log while hidden";
    const std::wstring frozenLog = Text(IDC_LOG);
    const std::wstring hiddenValue = Text(IDC_ADC_VALUE);
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_ADC_VALUE) != hiddenValue; }))
        << "hidden input replies are no longer decoded";
    EXPECT_EQ(Text(IDC_LOG), frozenLog);

    // Shown again: new input replies are logged.
    Click(IDC_CONT_HIDE);
    EXPECT_EQ(Text(IDC_CONT_HIDE), kHideLabel);
    EXPECT_TRUE(WaitUntil([&] {
        return Text(IDC_LOG) != frozenLog && StartsWith(LastLogLine(), L"inp adc=0x");
    })) << Text(IDC_LOG);

    // Ended: nothing more arrives.
    Click(IDC_CONT_END);
    EXPECT_TRUE(WaitUntilSteady([&] { return Text(IDC_LOG) + L"|" + Text(IDC_ADC_VALUE); }))
        << "input replies go on after \"連続入力終了\"";
    EXPECT_TRUE(StartsWith(LastLogLine(), L"inp adc=0x")) << Text(IDC_LOG);
    EXPECT_TRUE(IsShownAdcValue(Text(IDC_ADC_VALUE))) << Text(IDC_ADC_VALUE);

    const std::wstring screenshot = HostPath(PORVIK_SCREENSHOT_BMP);
    CreateDirectoryW(screenshot.substr(0, screenshot.find_last_of(L"\\/")).c_str(), nullptr);
    EXPECT_TRUE(SaveWindowBitmap(dialog_, screenshot));
    std::printf("screenshot: %s\n", PORVIK_SCREENSHOT_BMP);

    CloseWithEndButtonAndExpectCleanExit();
}

// A dialog owned by `owner`, such as the save-file dialog or its confirmation box.
HWND FindDialogOwnedBy(HWND owner) {
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (GetWindow(window, GW_OWNER) == s->owner && IsWindowVisible(window) &&
                std::wstring(className) == L"#32770") {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::size_t CountLines(const std::wstring& path) {
    std::size_t lines = 0;
    if (FILE* in = _wfopen(path.c_str(), L"rb")) {
        for (int c; (c = std::fgetc(in)) != EOF;) {
            lines += c == '\n' ? 1 : 0;
        }
        std::fclose(in);
    }
    return lines;
}

// The trend window beside the dialog while the board streams its wave, then a recording made
// through the real save-file dialog, which asks before it replaces the file.
TEST_F(PorvikDemoTest, TrendWindowDrawsTheWaveAndRecordsThroughTheSaveDialog) {
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    ChooseAdcChannel(kAn4Index);
    ASSERT_TRUE(WaitUntil([&] { return Enabled(IDC_CONT_ADC); }));
    Click(IDC_CONT_ADC);
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"inp adc=0x"); }));

    PostMessageW(dialog_, WM_SYSCOMMAND, IDM_ADCTREND, 0);
    HWND trend = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (trend = FindDialogOf(process_.dwProcessId, L"ADCトレンド")) != nullptr;
    })) << "no trend window after the system-menu item";
    EXPECT_EQ(GetWindow(trend, GW_OWNER), dialog_);

    // Long enough for the 8 s wave to show more than a period.
    std::this_thread::sleep_for(10s);
    const std::wstring screenshot = HostPath(PORVIK_TREND_SCREENSHOT_BMP);
    CreateDirectoryW(screenshot.substr(0, screenshot.find_last_of(L"\\/")).c_str(), nullptr);
    EXPECT_TRUE(SaveScreenOfWindows(dialog_, trend, screenshot));
    std::printf("screenshot: %s\n", PORVIK_TREND_SCREENSHOT_BMP);

    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring file = std::wstring(folder) + L"porvik-e2e-trend.csv";
    DeleteFileW(file.c_str());
    // Posted: the button's handler runs the modal save dialog.
    auto askForFile = [&]() -> HWND {
        PostMessageW(GetDlgItem(trend, IDC_TREND_RECORD_START), BM_CLICK, 0, 0);
        HWND saveDialog = nullptr;
        EXPECT_TRUE(WaitUntil([&] { return (saveDialog = FindDialogOwnedBy(trend)) != nullptr; }))
            << "no save dialog";
        if (saveDialog != nullptr) {
            HWND name = GetDlgItem(saveDialog, cmb13);
            Send(name != nullptr ? name : GetDlgItem(saveDialog, edt1), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(file.c_str()));
            PostMessageW(saveDialog, WM_COMMAND, IDOK, 0);
        }
        return saveDialog;
    };
    auto status = [&] {
        wchar_t text[256] = {};
        GetDlgItemTextW(trend, IDC_TREND_RECORD_STATUS, text, 256);
        return std::wstring(text);
    };

    ASSERT_NE(askForFile(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(status(), L"記録中"); })) << status();
    EXPECT_TRUE(WaitUntil([&] { return CountLines(file) > 5; })) << "nothing flushed";
    Send(GetDlgItem(trend, IDC_TREND_RECORD_STOP), BM_CLICK, 0, 0);
    EXPECT_TRUE(StartsWith(status(), L"記録を停止しました")) << status();
    const std::size_t recorded = CountLines(file);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(CountLines(file), recorded) << "lines written after the stop";

    // The same name again: the dialog asks, "No" keeps the file, Cancel records nothing.
    HWND saveDialog = askForFile();
    ASSERT_NE(saveDialog, nullptr);
    HWND confirm = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (confirm = FindDialogOwnedBy(saveDialog)) != nullptr; }))
        << "no question before the file is replaced";
    PostMessageW(confirm, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(WaitUntil([&] { return FindDialogOwnedBy(saveDialog) == nullptr; }));
    PostMessageW(saveDialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return FindDialogOwnedBy(trend) == nullptr; }));
    EXPECT_TRUE(StartsWith(status(), L"記録を停止しました")) << status();
    EXPECT_EQ(CountLines(file), recorded);
    DeleteFileW(file.c_str());

    Click(IDC_CONT_END);
    CloseWithEndButtonAndExpectCleanExit();
}

// Closing in a continuous mode ends the stream on the way out; the reader must not hold up
// the close while replies keep coming.
TEST_F(PorvikDemoTest, ClosesCleanlyWhileInputRepliesStream) {
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    Click(IDC_CONT_PORT);
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"inp adc=0x"); }))
        << Text(IDC_LOG);
    CloseWithEndButtonAndExpectCleanExit();
}

}  // namespace
