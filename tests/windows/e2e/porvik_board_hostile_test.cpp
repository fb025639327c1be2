// Porvik.exe beside a virtual board that misbehaves ($BOARD_CTL habits): spoilt replies reach the
// log exactly as the board sent them, through Wine's hidclass, hid.dll and the system's ANSI code
// page (code page 932: CTest runs this under a Japanese locale); a board that never answers
// leaves the log alone; a board that leaves while commands are
// written or while the program closes leaves it working, or exiting cleanly; boards with other
// report lengths are opened as they are and never crash the program. Runs under
// scripts/with-board.sh.
#include <gtest/gtest.h>

#include <windows.h>

#include <future>
#include <string>
#include <vector>

#include "board_server_link.h"
#include "panel/control_ids.h"
#include "panel/receive_log.h"
#include "platform/sim/board_firmware.h"
#include "platform/sim/hostile_board.h"
#include "board_program_test.h"

namespace {

using board_test::Board;
using e2e::StartsWith;
using e2e::WaitUntil;

// What the log shows of an ASCII text: one unit a byte, cut to a log slot.
std::wstring ShownAscii(const std::string& bytes) {
    return std::wstring(bytes.begin(), bytes.end()).substr(0, panel::ReceiveLog::kSlotUnits - 1);
}

class PorvikHostileBoard : public e2e::BoardProgramTest {};

TEST_F(PorvikHostileBoard, SpoiltRepliesAreShownExactlyAsSentAndSilenceChangesNothing) {
    ASSERT_EQ(GetACP(), 932u) << "not under a Japanese locale (LC_ALL=ja_JP.UTF-8)";
    ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    // A board powered on afresh and greeted answers "g" with its power-on port state.
    const std::string reply = sim::BoardFirmware().PortStateReply();
    for (const char* words : {"cut=7", "cut=0", "cut=1", "fill", "huge-numbers"}) {
        SCOPED_TRACE(words);
        ASSERT_NO_FATAL_FAILURE(Board(std::string("habits 1 ") + words));
        Click(IDC_PORT_IN);
        std::string sent =
            sim::DamageReply(reply, *sim::ParseReplyHabits(words), e2e::kBoardPayload);
        sent.resize(std::min(sent.size(), e2e::kBoardPayload));
        const std::wstring expected = ShownAscii(sent);
        EXPECT_TRUE(WaitUntil([&] { return LastLogLine() == expected; }))
            << "log ends with \"" << LastLogLine() << "\"";
    }

    // The reply, then bytes counting up from 0x80 to the end of the payload, in code page 932:
    // 0x80 stays U+0080, 0x81 0x82 is "≠" and 0x83 0x84 "ヤ"; 0x85 0x86 names no character and
    // shows as the code page's default, "・"; the last lead byte, 0x81, pairs with 0x97.
    const std::string highBytes =
        "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95"
        "\x96"
        "\x97\x81";
    ASSERT_EQ(sim::DamageReply(reply, *sim::ParseReplyHabits("high-bytes"), e2e::kBoardPayload),
              reply + highBytes);
    ASSERT_NO_FATAL_FAILURE(Board("habits 1 high-bytes"));
    Click(IDC_PORT_IN);
    const std::wstring shown = ShownAscii(reply) +
                               L"\u0080\u2260\u30E4\u30FB\u32A7\u708E\u65E7\u514B\u7F72\u846C"
                               L"\u706F\u6953\u6D74";
    EXPECT_TRUE(WaitUntil([&] { return LastLogLine() == shown; }))
        << "log ends with \"" << LastLogLine() << "\"";

    // A silent board takes each command and answers none of them. Once it answers again, the
    // reply to the next port command is the next line of the log.
    ASSERT_NO_FATAL_FAILURE(Board("habits 1 silent"));
    NewOutputs();
    std::vector<std::wstring> expectedLines = LogLines();
    const std::wstring before = Text(IDC_LOG);
    Click(IDC_PORT_IN);
    Click(IDC_CONT_PORT);
    Click(IDC_CONT_END);
    EXPECT_EQ(AwaitNewOutputs(3),
              (e2e::Payloads{e2e::FramedPayload(protocol::kPortInCommand),
                             e2e::FramedPayload(protocol::kContinuousPortCommand),
                             e2e::FramedPayload(protocol::kContinuousEndCommand)}));
    ASSERT_NO_FATAL_FAILURE(Board("habits 1 none"));
    Click(IDC_PORT_IN);
    expectedLines.push_back(ShownAscii(reply));
    expectedLines.erase(expectedLines.begin(),
                        expectedLines.end() - std::min<std::ptrdiff_t>(
                                                  static_cast<std::ptrdiff_t>(expectedLines.size()),
                                                  panel::ReceiveLog::kShown));
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_LOG) != before; }));
    EXPECT_EQ(LogLines(), expectedLines);
    EXPECT_EQ(Text(IDC_STATUS), e2e::kConnectedStatus);
    CloseWithEndButtonAndExpectCleanExit();
}

// The board leaves while commands are being written, from another thread: the program notices,
// keeps answering, and greets the board when it is back.
TEST_F(PorvikHostileBoard, BoardLeavingWhileCommandsAreWrittenIsNoticedAndGreetedOnReturn) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    auto unplug =
        std::async(std::launch::async, [] { return testbed::SendBoardCommand("unplug 1"); });
    while (unplug.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        Click(IDC_PORT_IN);
    }
    ASSERT_EQ(unplug.get(), std::optional<std::string>("ok"));
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == L"Non Connections"; }))
        << "status line: \"" << Text(IDC_STATUS) << "\"";
    NewOutputs();  // what reached the board before it left
    ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
    ExpectGreetedOnce();
    CloseWithEndButtonAndExpectCleanExit();
}

// The board leaves the bus while a command's write is under way: the write fails with the
// removal, the click returns, the command never reaches the board, and the board is greeted
// when it is back.
TEST_F(PorvikHostileBoard, BoardLeavingInTheMiddleOfAWriteIsNoticedAndGreetedOnReturn) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
    ASSERT_NO_FATAL_FAILURE(WaitForGreeting());
    NewOutputs();  // the greeting
    ASSERT_NO_FATAL_FAILURE(Board("leave-on-write 1"));
    Click(IDC_PORT_IN);
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, e2e::kMessageTimeoutMs,
                                  &result),
              0)
        << "the dialog stopped answering after the click";
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == L"Non Connections"; }))
        << "status line: \"" << Text(IDC_STATUS) << "\"";
    EXPECT_EQ(NewOutputs(), e2e::Payloads{}) << "the write under way reached the board";

    ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
    ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
    ExpectGreetedOnce();
    CloseWithEndButtonAndExpectCleanExit();
}

// The board, streaming every millisecond, leaves while the program closes.
TEST_F(PorvikHostileBoard, BoardLeavingWhileTheFloodedProgramClosesLeavesACleanExit) {
    ASSERT_NO_FATAL_FAILURE(Board("stream-period 1 1"));
    ASSERT_NO_FATAL_FAILURE(Board("habits 1 stream-forever"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
    ASSERT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), L"inp adc=0x"); }))
        << "log: \"" << Text(IDC_LOG) << "\"";
    auto unplug =
        std::async(std::launch::async, [] { return testbed::SendBoardCommand("unplug 1"); });
    CloseWithEndButtonAndExpectCleanExit();
    EXPECT_EQ(unplug.get(), std::optional<std::string>("ok"));
}

// Boards whose report descriptor declares other reports ($BOARD_CTL shape). The program opens
// whatever lengths the board has, frames its commands to the output length and shows what fits in
// the input report; the board's firmware speaks 64-byte payloads, which the board cuts or pads with
// zeros to its own. A board without an output report gets no greeting and stays connected; a board
// without an input report drops what its firmware says (and one with no report at all is both); a
// board with numbered reports refuses report ID 0, so its greeting fails and it is never shown
// connected (what it streamed while it was open for its greeting may be in the log: it did say it).
struct ShapeCase {
    const char* name;
    const char* shape;         // the controller's "shape 1 IN OUT [ID]" arguments
    std::size_t inputPayload;  // 0: no input report
    bool greeted;              // "v" then "i" reach the board
    bool connects;
};

void PrintTo(const ShapeCase& shapeCase, std::ostream* out) {
    *out << shapeCase.name;
}

class PorvikOnOtherReportLengths : public PorvikHostileBoard,
                                   public ::testing::WithParamInterface<ShapeCase> {
  protected:
    void TearDown() override {
        PorvikHostileBoard::TearDown();
        testbed::SendBoardCommand("unplug 1");
        testbed::SendBoardCommand("shape 1 64 64");
        testbed::SendBoardCommand("plug 1");
    }
};

TEST_P(PorvikOnOtherReportLengths, ConnectsShowsWhatFitsAndExitsCleanly) {
    const ShapeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
    ASSERT_NO_FATAL_FAILURE(Board(std::string("shape 1 ") + c.shape));
    ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
    // A board that is not asked for anything speaks by itself, every 5 ms.
    const bool answers = c.greeted && c.inputPayload != 0;
    if (!answers) {
        ASSERT_NO_FATAL_FAILURE(Board("stream-period 1 5"));
        ASSERT_NO_FATAL_FAILURE(Board("habits 1 stream-forever"));
    }
    NewOutputs();  // what earlier tests' programs sent
    ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));

    const wchar_t* status = c.connects ? e2e::kConnectedStatus : L"Non Connections";
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == status; }))
        << "status line: \"" << Text(IDC_STATUS) << "\"";
    if (c.greeted) {
        EXPECT_EQ(OutputsThroughAMarker(), e2e::GreetingThenMarker());
    } else {
        Click(IDC_PORT_IN);
        EXPECT_EQ(NewOutputs(), e2e::Payloads{});
    }

    const sim::BoardFirmware firmware;
    const std::size_t shownPayload = std::min(c.inputPayload, e2e::kBoardPayload);
    if (answers) {
        // The replies to "v", "i" and the marker, in what the input report holds.
        ASSERT_TRUE(WaitUntil([&] { return LogLines().size() == 3; })) << Text(IDC_LOG);
        EXPECT_EQ(LastLogLine(), ShownAscii(firmware.PortStateReply().substr(0, shownPayload)));
    } else if (c.inputPayload == 0) {
        // A board that answers takes its place. Its replies come after whatever the first link
        // delivered before it was closed, and are the whole log.
        ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
        ASSERT_NO_FATAL_FAILURE(Board("habits 1 none"));
        ASSERT_NO_FATAL_FAILURE(Board("shape 1 64 64"));
        ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
        ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce());
        const std::wstring portState = ShownAscii(firmware.PortStateReply());
        const std::vector<std::wstring> replies = {
            ShownAscii(sim::BoardFirmware::VersionReply(sim::BoardKind::Virtual)), portState,
            portState};
        ASSERT_TRUE(WaitUntil([&] { return LogLines().size() >= replies.size(); }))
            << Text(IDC_LOG);
        EXPECT_EQ(LogLines(), replies);
        status = e2e::kConnectedStatus;
    } else if (c.connects) {
        const std::string streamed = std::string("inp adc=0x").substr(0, shownPayload);
        EXPECT_TRUE(WaitUntil([&] { return StartsWith(LastLogLine(), ShownAscii(streamed)); }))
            << "log: \"" << Text(IDC_LOG) << "\"";
    }
    EXPECT_EQ(Text(IDC_STATUS), status);
    CloseWithEndButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Shapes, PorvikOnOtherReportLengths,
                         ::testing::Values(ShapeCase{"Payload1", "1 1", 1, true, true},
                                           ShapeCase{"Payload2", "2 2", 2, true, true},
                                           ShapeCase{"Payload63", "63 63", 63, true, true},
                                           ShapeCase{"Payload65", "65 65", 65, true, true},
                                           ShapeCase{"Payload1025", "1025 1025", 1025, true, true},
                                           ShapeCase{"InputOnly", "64 0", 64, false, true},
                                           ShapeCase{"OutputOnly", "0 64", 0, true, true},
                                           ShapeCase{"NoReports", "0 0", 0, false, true},
                                           ShapeCase{"Numbered", "64 64 3", 64, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
