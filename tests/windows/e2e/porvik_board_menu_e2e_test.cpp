// Porvik.exe beside two virtual boards that Wine's own HID stack serves, VB-0001 found first:
// the second board chosen through the real system menu is connected and greeted, and the first
// found is connected again once it has gone. Runs under scripts/with-board.sh --boards 2.
#include <gtest/gtest.h>

#include <windows.h>

#include "../../../res/resource.h"
#include "board_program_test.h"
#include "panel/control_ids.h"

namespace {

using board_test::Board;
using e2e::GreetingThenMarker;
using e2e::Payloads;

class PorvikBesideTwoBoardsTest : public e2e::BoardProgramTest {
  protected:
    void SetUp() override {
        NewOutputs(1);  // what reached the boards before this test
        NewOutputs(2);
        ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_EXE));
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

}  // namespace
