// A program window beside the virtual board of scripts/with-board.sh: board commands that must
// succeed, what reached the board, and the board put back as the next test expects to find it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../board/board_command.h"
#include "board_server_link.h"
#include "device/report_framing.h"
#include "panel/control_ids.h"
#include "program_window.h"
#include "protocol/commands.h"

namespace e2e {

using Payloads = std::vector<std::vector<std::uint8_t>>;

// The payload of a board's reports, without the report-ID byte.
inline constexpr std::size_t kBoardPayload = 64;

// The payload that the program's framing gives a command text, as the firmware must see it.
inline std::vector<std::uint8_t> FramedPayload(std::u16string_view command) {
    const std::vector<std::uint8_t> report =
        device::BuildOutputReport(std::string(command.begin(), command.end()), kBoardPayload);
    return {report.begin() + 1, report.end()};
}

// "v" then "i", as the firmware must receive them from a program that greets the board.
inline Payloads Greeting() {
    return {FramedPayload(protocol::kVersionCommand), FramedPayload(protocol::kGreetingCommand)};
}

// The greeting, then the port command that a test sends as a marker.
inline Payloads GreetingThenMarker() {
    Payloads outputs = Greeting();
    outputs.push_back(FramedPayload(protocol::kPortInCommand));
    return outputs;
}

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

    // The output reports that reached board `board` since the last call, or since the
    // controller started.
    Payloads NewOutputs(int board = 1) {
        const std::optional<Payloads> all = testbed::BoardOutputs(board);
        if (!all) {
            ADD_FAILURE() << "the board controller did not list board " << board << "'s outputs";
            return {};
        }
        std::size_t& seen = seen_[board];
        Payloads fresh(all->begin() + static_cast<std::ptrdiff_t>(std::min(seen, all->size())),
                       all->end());
        seen = all->size();
        return fresh;
    }

    // The output reports that reached board `board` since the last look, once there are at least
    // `count` of them or the deadline has passed: a report too many shows in what is returned.
    Payloads AwaitNewOutputs(std::size_t count, int board = 1) {
        Payloads fresh;
        WaitUntil([&] {
            const Payloads more = NewOutputs(board);
            fresh.insert(fresh.end(), more.begin(), more.end());
            return fresh.size() >= count;
        });
        return fresh;
    }

    // Clicks the port input button as a marker and returns what reached board `board` since the
    // last look, up to that port command, once it has arrived or the deadline has passed:
    // whatever the program wrote before the click is in it, in order.
    Payloads OutputsThroughAMarker(int board = 1) {
        Click(IDC_PORT_IN);
        const std::vector<std::uint8_t> marker = FramedPayload(protocol::kPortInCommand);
        Payloads fresh;
        WaitUntil([&] {
            const Payloads more = NewOutputs(board);
            fresh.insert(fresh.end(), more.begin(), more.end());
            return std::find(fresh.begin(), fresh.end(), marker) != fresh.end();
        });
        return fresh;
    }

    // Shown connected, and greeted once: board `board` received "v" then "i" since the last
    // look, and nothing more before the marker that follows once the status line shows it.
    void ExpectGreetedOnce(int board = 1) {
        ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS) == kConnectedStatus; }))
            << "status line: \"" << Text(IDC_STATUS) << "\"";
        EXPECT_EQ(OutputsThroughAMarker(board), GreetingThenMarker());
    }

  private:
    std::map<int, std::size_t> seen_;  // by board number
};

}  // namespace e2e
