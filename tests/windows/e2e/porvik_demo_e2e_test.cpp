// PorvikDemo.exe end to end: the real program in a process of its own, on its simulated board,
// driven only through its window the way a person's clicks reach it, and read back from its
// controls.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "panel/control_ids.h"
#include "program_window.h"

namespace {

using namespace std::chrono_literals;
using e2e::HostPath;
using e2e::StartsWith;
using e2e::WaitUntil;

// A continuous input streams a reply every 50 ms; this much silence means the stream is off.
constexpr auto kQuietSpan = 300ms;

constexpr wchar_t kHideLabel[] = L"連続非表示";
constexpr wchar_t kShowLabel[] = L"連続表示";
constexpr int kAn4Index = 1;

// True once `read` has given the same value for kQuietSpan.
bool WaitUntilSteady(const std::function<std::wstring()>& read) {
    std::wstring last = read();
    auto since = e2e::Clock::now();
    return WaitUntil([&] {
        std::wstring now = read();
        if (now != last) {
            last = std::move(now);
            since = e2e::Clock::now();
        }
        return e2e::Clock::now() - since >= kQuietSpan;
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

// Writes what the window shows on screen, frame included, as a 32-bit bottom-up BMP.
bool SaveWindowBitmap(HWND window, const std::wstring& path) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(width * height * 4);

    HDC windowDc = GetWindowDC(window);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &pixels, nullptr, 0);
    bool copied = false;
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        copied = BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != FALSE;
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
    ReleaseDC(window, windowDc);
    return written;
}

// PorvikDemo.exe on its simulated board.
class PorvikDemoTest : public e2e::ProgramWindowTest {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_DEMO_EXE)); }

    // The list dropped and closed again with another item chosen, as the mouse does it: the
    // list notifies its close-up.
    void ChooseAdcChannel(int index) const {
        HWND list = Control(IDC_ADC_CHANNEL);
        Send(list, CB_SHOWDROPDOWN, TRUE, 0);
        Send(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Send(list, CB_SHOWDROPDOWN, FALSE, 0);
    }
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
