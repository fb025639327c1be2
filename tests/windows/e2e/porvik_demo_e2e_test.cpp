// PorvikDemo.exe end to end: the real program in a process of its own, on its simulated board,
// driven only through its window the way a person's clicks reach it, and read back from its
// controls.
#include <gtest/gtest.h>

#include <windows.h>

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
#include "program_window.h"

namespace {

using namespace std::chrono_literals;
using e2e::FindDialogOwnedBy;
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

// The screenshot's file (a host path) in Wine's form, its folder made; the path is printed.
std::wstring ScreenshotFile(const char* hostPath) {
    const std::wstring file = HostPath(hostPath);
    CreateDirectoryW(file.substr(0, file.find_last_of(L"\\/")).c_str(), nullptr);
    std::printf("screenshot: %s\n", hostPath);
    return file;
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

    EXPECT_TRUE(e2e::SaveWindowBitmap(dialog_, ScreenshotFile(PORVIK_SCREENSHOT_BMP)));

    CloseWithEndButtonAndExpectCleanExit();
}

// The trend window beside the dialog while the board streams its wave, then a recording made
// through the real save-file dialog, which asks before it replaces the file.
TEST_F(PorvikDemoTest, TrendWindowDrawsTheWaveAndRecordsThroughTheSaveDialog) {
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    ChooseAdcChannel(kAn4Index);
    ASSERT_TRUE(WaitUntil([&] { return Enabled(IDC_CONT_ADC); }));
    Click(IDC_CONT_ADC);
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"inp adc=0x"); }));

    const HWND trend = OpenTrendWindow();
    ASSERT_NE(trend, nullptr) << "no trend window after the system-menu item";
    EXPECT_EQ(GetWindow(trend, GW_OWNER), dialog_);

    // Long enough for the 8 s wave to show more than a period.
    std::this_thread::sleep_for(10s);
    EXPECT_TRUE(
        e2e::SaveScreenOfWindows(dialog_, trend, ScreenshotFile(PORVIK_TREND_SCREENSHOT_BMP)));

    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring file = std::wstring(folder) + L"porvik-e2e-trend.csv";
    DeleteFileW(file.c_str());
    auto status = [&] { return e2e::RecordingStatus(trend); };

    ASSERT_NE(AskToRecordInto(trend, file), nullptr) << "no save dialog";
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(status(), L"記録中"); })) << status();
    EXPECT_TRUE(WaitUntil([&] { return e2e::CountLines(file) > 5; })) << "nothing flushed";
    Send(GetDlgItem(trend, IDC_TREND_RECORD_STOP), BM_CLICK, 0, 0);
    EXPECT_TRUE(StartsWith(status(), L"記録を停止しました")) << status();
    // The stop has closed the file by the time the click returns, so nothing can be written to
    // it after: it opens for this test alone.
    const HANDLE alone =
        CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(alone, INVALID_HANDLE_VALUE) << "the file is still open after the stop";
    if (alone != INVALID_HANDLE_VALUE) {
        CloseHandle(alone);
    }
    const std::size_t recorded = e2e::CountLines(file);

    // The same name again: the dialog asks, "No" keeps the file, Cancel records nothing.
    HWND saveDialog = AskToRecordInto(trend, file);
    ASSERT_NE(saveDialog, nullptr) << "no save dialog";
    HWND confirm = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (confirm = FindDialogOwnedBy(saveDialog)) != nullptr; }))
        << "no question before the file is replaced";
    PostMessageW(confirm, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(WaitUntil([&] { return FindDialogOwnedBy(saveDialog) == nullptr; }));
    PostMessageW(saveDialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return FindDialogOwnedBy(trend) == nullptr; }));
    EXPECT_TRUE(StartsWith(status(), L"記録を停止しました")) << status();
    EXPECT_EQ(e2e::CountLines(file), recorded);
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
