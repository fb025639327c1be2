// Porvik.exe end to end on a virtual board that Wine's own HID stack serves, two decoys ahead of
// it: the real search, hid.dll, the HID device path, removal and re-enumeration. Runs under
// scripts/with-board.sh --decoys 2, which plays the board's firmware.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board_server_link.h"
#include "panel/control_ids.h"
#include "board_program_test.h"
#include "protocol/commands.h"

namespace {

using board_test::Board;
using e2e::Clock;
using e2e::FramedPayload;
using e2e::Milliseconds;
using e2e::Payloads;
using e2e::StartsWith;
using e2e::WaitUntil;

constexpr wchar_t kNoConnection[] = L"Non Connections";
constexpr int kPlugRounds = 5;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class PorvikOnBoardTest : public e2e::BoardProgramTest {
  protected:
    void SetUp() override {
        NewOutputs();  // what reached the board before this test
        ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
    }
};

// The greeting's replies fill the log; the port command that follows the greeting on the board
// adds its reply.
TEST_F(PorvikOnBoardTest, GreetsTheBoardAndAPortCommandAndItsReplyReachThePanel) {
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 3; })) << Text(IDC_LOG);
    EXPECT_TRUE(StartsWith(LastLogLine(), L"b l:")) << LastLogLine();

    CloseWithEndButtonAndExpectCleanExit();
}

// Each unplug comes while the reader waits for the board; each plug must be greeted again.
TEST_F(PorvikOnBoardTest, UnplugShowsNoConnectionAndEachReplugIsGreetedAgain) {
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
    std::vector<double> toDisconnected;
    std::vector<double> toConnected;
    for (int round = 0; round < kPlugRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        auto start = Clock::now();
        ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
        ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == kNoConnection; }))
            << "status line: \"" << Text(IDC_STATUS) << "\"";
        toDisconnected.push_back(Milliseconds(Clock::now() - start));

        start = Clock::now();
        ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
        ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == e2e::kConnectedStatus; }))
            << "status line: \"" << Text(IDC_STATUS) << "\"";
        toConnected.push_back(Milliseconds(Clock::now() - start));
        ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
    }
    std::printf("unplug to \"%ls\": median %.0f ms of %d\n", kNoConnection, Median(toDisconnected),
                kPlugRounds);
    std::printf("plug to \"%ls\": median %.0f ms of %d\n", e2e::kConnectedStatus,
                Median(toConnected), kPlugRounds);

    CloseWithEndButtonAndExpectCleanExit();
}

TEST_F(PorvikOnBoardTest, BootloaderTakesTheBoardAwayAndItIsGreetedOnItsReturn) {
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
    Click(IDOK);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == kNoConnection; }))
        << "status line: \"" << Text(IDC_STATUS) << "\"";
    EXPECT_EQ(NewOutputs(), Payloads{FramedPayload(protocol::kBootCommand)});
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());

    CloseWithEndButtonAndExpectCleanExit();
}

// The board stays on the bus but takes no more reports: it holds each write, or fails each one.
// The command's click returns once the write is given up or has failed, the dialog keeps
// answering, and the status shows "Non Connections". A board that held a write past its bound is
// left alone while it stays found: taking reports again, it gets the held command and nothing
// more until an unplug and a plug bring it back and it is greeted afresh. A failed write is a
// lost link, which the next search opens again: greeted then if it takes reports again by that
// time, left alone if the greeting fails too. Either way, an unplug and a plug bring it back and
// it is greeted afresh. (That a search which still finds a board that refused its greeting leaves
// it alone is shown natively, where a test can see the search happen.)
TEST_F(PorvikOnBoardTest, ABoardThatStopsTakingReportsLeavesTheDialogAnsweringAndUnconnected) {
    struct Case {
        const char* habit;  // the controller's switch, "on" or "off" follows
        // A held write reaches the board when it resumes; a failed one never does.
        bool holds;
    };
    for (const Case& c : {Case{"stall-writes", true}, Case{"fail-writes", false}}) {
        SCOPED_TRACE(c.habit);
        ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
        ASSERT_NO_FATAL_FAILURE(Board(std::string(c.habit) + " 1 on"));
        Click(IDC_PORT_IN);
        DWORD_PTR result = 0;
        EXPECT_NE(SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                      e2e::kMessageTimeoutMs, &result),
                  0)
            << "the dialog stopped answering after the click";
        ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == kNoConnection; }))
            << "status line: \"" << Text(IDC_STATUS) << "\"";
        if (c.holds) {
            ASSERT_NO_FATAL_FAILURE(Board(std::string(c.habit) + " 1 off"));
            Payloads held;
            ASSERT_TRUE(WaitUntil([&] { return !(held = NewOutputs()).empty(); }))
                << "the board got nothing when it resumed";
            EXPECT_EQ(held, Payloads{FramedPayload(protocol::kPortInCommand)});
            EXPECT_EQ(Text(IDC_STATUS), kNoConnection);
            ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
        } else {
            ASSERT_NO_FATAL_FAILURE(Board(std::string(c.habit) + " 1 off"));
            ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
            NewOutputs();  // a greeting if a search opened the board again before it left
        }
        // The next greeting is the first thing to reach the board since.
        ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());

    CloseWithEndButtonAndExpectCleanExit();
}

TEST_F(PorvikOnBoardTest, ClosesPromptlyWhileTheBoardStreams) {
    ASSERT_NO_FATAL_FAILURE(Board("stream-period 1 5"));
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
    Click(IDC_CONT_PORT);
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"inp adc=0x"); }))
        << Text(IDC_LOG);
    CloseWithEndButtonAndExpectCleanExit();
}

// Windows ends a session with WM_QUERYENDSESSION and WM_ENDSESSION, then ends the process without
// destroying its window. While continuous input runs and a recording is on: by the time
// WM_ENDSESSION returns, "T" is the board's last output report and the recording is closed
// whole. All is read as it returns, before the process is ended.
TEST_F(PorvikOnBoardTest, EndingTheSessionLeavesTheBoardQuietAndTheRecordingWhole) {
    ASSERT_NO_FATAL_FAILURE(Board("stream-period 1 5"));
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
    const HWND trend = OpenTrendWindow();
    ASSERT_NE(trend, nullptr) << "no trend window";
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring file = std::wstring(folder) + L"porvik-e2e-session.csv";
    DeleteFileW(file.c_str());
    ASSERT_NE(AskToRecordInto(trend, file), nullptr) << "no save dialog";
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(e2e::RecordingStatus(trend), L"記録中"); }))
        << e2e::RecordingStatus(trend);
    Click(IDC_CONT_PORT);
    ASSERT_TRUE(WaitUntil([&] { return e2e::CountLines(file) > 20; })) << "nothing recorded";

    EXPECT_EQ(Send(dialog_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    Send(dialog_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    // What a log-off leaves: the program may be ended any time from here on.
    const Payloads outputs = NewOutputs();
    const std::size_t lines = e2e::CountLines(file);
    const std::wstring status = e2e::RecordingStatus(trend);
    TerminateProcess(process_.hProcess, 1);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, e2e::kMessageTimeoutMs), WAIT_OBJECT_0);

    EXPECT_EQ(outputs, (Payloads{FramedPayload(protocol::kContinuousPortCommand),
                                 FramedPayload(protocol::kContinuousEndCommand)}));
    EXPECT_TRUE(StartsWith(status, L"セッションの終了のため")) << status;
    // "…: N 行を記録": the header and N lines, each ended.
    const std::size_t counted = std::wcstoul(status.c_str() + status.rfind(L": ") + 2, nullptr, 10);
    EXPECT_EQ(lines, counted + 1) << status;
    EXPECT_EQ(e2e::CountLines(file), lines);
    FILE* in = _wfopen(file.c_str(), L"rb");
    ASSERT_NE(in, nullptr);
    std::fseek(in, -2, SEEK_END);
    char end[2] = {};
    EXPECT_EQ(std::fread(end, 1, 2, in), 2u);
    std::fclose(in);
    EXPECT_EQ(std::string(end, 2), "\r\n");
    DeleteFileW(file.c_str());
}

// A hid.dll beside Porvik.exe, as anyone can leave one in a Downloads folder, is never loaded: the
// program takes the system's own, and finds and greets the board with it. Wine takes its own
// hid.dll over any other unless told to prefer one found on the search path, as Windows does:
// the programs here are told so.
class PorvikBesidePlantedHidDll : public PorvikOnBoardTest {
  protected:
    void SetUp() override {
        SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"hid=n,b");
        CreateDirectoryW(folder_.c_str(), nullptr);
        DeleteFileW(mark_.c_str());
        ASSERT_TRUE(CopyFileW(e2e::HostPath(PORVIK_EXE).c_str(),
                              (folder_ + L"\\Porvik.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(e2e::HostPath(LOADS_HID_BY_NAME).c_str(), oldWay_.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(e2e::HostPath(PLANTED_LIBRARY).c_str(), planted_.c_str(), FALSE));
        NewOutputs();
        ASSERT_NO_FATAL_FAILURE(StartProgram(PLANTED_FOLDER "/Porvik.exe"));
    }

    static bool Exists(const std::wstring& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    void TearDown() override {
        PorvikOnBoardTest::TearDown();
        SetEnvironmentVariableW(L"WINEDLLOVERRIDES", nullptr);
    }

    const std::wstring folder_ = e2e::HostPath(PLANTED_FOLDER);
    const std::wstring planted_ = folder_ + L"\\hid.dll";
    const std::wstring oldWay_ = folder_ + L"\\loads_hid_by_name.exe";
    const std::wstring mark_ = planted_ + L".loaded";
};

TEST_F(PorvikBesidePlantedHidDll, NeverLoadsItAndGreetsTheBoard) {
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
    CloseWithEndButtonAndExpectCleanExit();
    EXPECT_FALSE(Exists(mark_)) << "Porvik.exe loaded the hid.dll beside it";
    // The planted copy is within reach, and its mark is real: a program beside it that loads
    // hid.dll by its name alone, in the same setting, loads the planted copy.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION oldWay{};
    std::wstring commandLine = L"\"" + oldWay_ + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder_.c_str(), &startup, &oldWay));
    EXPECT_EQ(WaitForSingleObject(oldWay.hProcess, e2e::kMessageTimeoutMs), WAIT_OBJECT_0);
    CloseHandle(oldWay.hThread);
    CloseHandle(oldWay.hProcess);
    EXPECT_TRUE(Exists(mark_)) << "a program loading hid.dll by its name did not load the copy";
}

}  // namespace
