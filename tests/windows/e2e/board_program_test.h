// A program window beside the virtual board of scripts/with-board.sh: board commands that must
// succeed, and the board put back as the next test expects to find it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "board_server_link.h"
#include "program_window.h"

namespace e2e {

class BoardProgramTest : public ProgramWindowTest {
  protected:
    void TearDown() override {
        ProgramWindowTest::TearDown();
        testbed::SendBoardCommand("stall-writes 1 off");
        testbed::SendBoardCommand("fail-writes 1 off");
        testbed::SendBoardCommand("plug 1");
        testbed::SendBoardCommand("habits 1 none");
        testbed::SendBoardCommand("stream-period 1 50");
    }

    static void Board(const std::string& command) {
        const std::optional<std::string> reply = testbed::SendBoardCommand(command);
        ASSERT_TRUE(reply.has_value()) << "no board controller answered \"" << command << "\"";
        ASSERT_EQ(*reply, "ok") << command;
    }
};

}  // namespace e2e
