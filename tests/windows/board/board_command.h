#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "board_server_link.h"

namespace board_test {

// Sends `command` to the board controller; the test fails unless it answers "ok".
inline void Board(const std::string& command) {
    const std::optional<std::string> reply = testbed::SendBoardCommand(command);
    ASSERT_TRUE(reply.has_value()) << "no board controller answered \"" << command << "\"";
    ASSERT_EQ(*reply, "ok") << command;
}

}  // namespace board_test
