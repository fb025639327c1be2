// Porvik.exe beside two virtual boards that Wine's own HID stack serves, VB-0001 found first:
// the second board chosen through the real system menu is connected and greeted, and the first
// found is connected again once it has gone. Runs under scripts/with-board.sh --boards 2.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../../../res/resource.h"
#include "board_program_test.h"
#include "board_server_link.h"
#include "panel/control_ids.h"
#include "protocol/commands.h"

namespace {

using board_test::Board;
using e2e::FramedPayload;
using e2e::GreetingThenMarker;
using e2e::Payloads;
using e2e::WaitUntil;

class PorvikBesideTwoBoardsTest : public e2e::BoardProgramTest {
  protected:
    void SetUp() override {
        NewOutputs(1);  // what reached the boards before this test
        NewOutputs(2);
        ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
    }
    // A test that unplugged board 2 leaves both boards present for the next.
    void TearDown() override {
        BoardProgramTest::TearDown();
        testbed::SendBoardCommand("plug 2");
    }

    // A user at the keyboard: Alt+Space, Down (Wine opens the menu with nothing selected), B for
    // the board menu, Down to its second item, Enter.
    void ChooseSecondBoardFromTheSystemMenu() const {
        PostMessageW(dialog_, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        for (const auto& [message, key] : {std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_DOWN},
                                           {WM_CHAR, 'b'},
                                           {WM_KEYDOWN, VK_DOWN},
                                           {WM_KEYDOWN, VK_RETURN}}) {
            PostMessageW(dialog_, message, key, 1);
        }
    }

    // How many input reports board `board` has sent since it was first plugged.
    static long long InputReportsSent(int board) {
        const auto reply = testbed::SendBoardCommand("sent " + std::to_string(board));
        return reply && reply->starts_with("ok ") ? std::stoll(reply->substr(3)) : -1;
    }

    // Board `board` receives "v" then "i", and nothing more before a marker sent after them;
    // for a connection that a status line already showing a board cannot tell.
    void ExpectConnectedAndGreetedOnce(int board) {
        Payloads outputs = AwaitNewOutputs(2, board);
        const Payloads throughMarker = OutputsThroughAMarker(board);
        outputs.insert(outputs.end(), throughMarker.begin(), throughMarker.end());
        EXPECT_EQ(outputs, GreetingThenMarker()) << "board " << board;
    }
};

TEST_F(PorvikBesideTwoBoardsTest,
       TheBoardChosenFromTheSystemMenuIsGreetedAndTheFirstOnceItHasGone) {
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce(1));
    EXPECT_EQ(NewOutputs(2), Payloads{}) << "the second board was left alone";

    ChooseSecondBoardFromTheSystemMenu();
    ExpectConnectedAndGreetedOnce(2);
    EXPECT_EQ(NewOutputs(1), Payloads{}) << "nothing more reached the first board";

    ASSERT_NO_FATAL_FAILURE(Board("unplug 2"));
    ExpectConnectedAndGreetedOnce(1);

    CloseWithEndButtonAndExpectCleanExit();
}

// A switch while continuous input runs: board 1 is told "T" as its last report and stops
// streaming, board 2 is greeted once and not asked to stream. Board 1 then leaving and coming
// back takes nothing from board 2, and board 1 is sent nothing.
TEST_F(PorvikBesideTwoBoardsTest, ASwitchEndsContinuousInputAndAReturningBoardTakesNothing) {
    ASSERT_NO_FATAL_FAILURE(Board("stream-period 1 5"));
    ASSERT_NO_FATAL_FAILURE(ExpectGreetedOnce(1));
    Click(IDC_CONT_PORT);
    const long long before = InputReportsSent(1);
    ASSERT_TRUE(WaitUntil([&] { return InputReportsSent(1) > before + 20; }))
        << "board 1 does not stream";

    ChooseSecondBoardFromTheSystemMenu();
    ExpectConnectedAndGreetedOnce(2);
    EXPECT_EQ(NewOutputs(1), (Payloads{FramedPayload(protocol::kContinuousPortCommand),
                                       FramedPayload(protocol::kContinuousEndCommand)}))
        << "board 1's last report is T";
    // A round trip to board 2 later, board 1 has sent nothing more.
    const long long stopped = InputReportsSent(1);
    EXPECT_EQ(OutputsThroughAMarker(2), Payloads{FramedPayload(protocol::kPortInCommand)});
    EXPECT_EQ(InputReportsSent(1), stopped) << "board 1 still streams";

    ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
    ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
    // The program searches on the arrival's notice, and at the latest at its 2 s safety search.
    Sleep(3000);
    EXPECT_EQ(OutputsThroughAMarker(2), Payloads{FramedPayload(protocol::kPortInCommand)})
        << "board 2 stays connected, not greeted again";
    EXPECT_EQ(NewOutputs(1), Payloads{}) << "board 1 was sent something";

    CloseWithEndButtonAndExpectCleanExit();
}

}  // namespace
