#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board_commands.h"

namespace testbed {

// The boards of a Linux board controller, numbered from 1 in the order added, taking the
// commands that both testbeds' controllers share. `Board` is UhidBoard or UsbBoard.
template <typename Board>
class BoardRack : public BoardControls {
  public:
    static constexpr auto kNodeTimeout = std::chrono::seconds(10);

    // Adds the board and plugs it in; false when it could not be made or did not appear.
    bool AddBoard(std::unique_ptr<Board> made) {
        std::lock_guard lock(mutex_);
        Board& board = *boards_.emplace_back(std::move(made));
        if (!board.Usable()) {
            return false;
        }
        board.Plug();
        return !board.WaitForNode(kNodeTimeout).empty();
    }
    int BoardCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(boards_.size());
    }

    bool PlugBoard(int number) override {
        return WithBoard(number, [](Board& board) {
            board.Plug();
            return !board.WaitForNode(kNodeTimeout).empty();
        });
    }
    bool UnplugBoard(int number) override {
        return WithBoard(number, [](Board& board) {
            board.Unplug();
            return true;
        });
    }
    bool SetStreamPeriod(int number, std::chrono::milliseconds period) override {
        return WithBoard(number, [&](Board& board) {
            board.Model().SetStreamPeriod(period);
            return true;
        });
    }
    bool SetReplyHabits(int number, const sim::HostileOptions& habits) override {
        return WithBoard(number, [&](Board& board) {
            board.Model().SetHostile(habits);
            return true;
        });
    }
    bool SetSerialNumber(int number, const std::string& serialNumber) override {
        return WithBoard(number, [&](Board& board) {
            board.SetSerialNumber(serialNumber);
            return true;
        });
    }
    bool SetAdcInput(int number, int channel, std::optional<std::uint16_t> value) override {
        return WithBoard(number, [&](Board& board) {
            if (value) {
                board.Model().SetAdcValue(channel, *value);
            } else {
                board.Model().SetAdcWave(channel);
            }
            return true;
        });
    }
    std::optional<std::vector<std::vector<std::uint8_t>>> OutputPayloads(
        int number) const override {
        std::lock_guard lock(mutex_);
        if (number < 1 || number > static_cast<int>(boards_.size())) {
            return std::nullopt;
        }
        std::vector<std::vector<std::uint8_t>> payloads;
        // hidraw hands the device each report with its report ID first.
        for (const auto& report : boards_[static_cast<std::size_t>(number - 1)]->Outputs()) {
            payloads.emplace_back(report.begin() + (report.empty() ? 0 : 1), report.end());
        }
        return payloads;
    }

    // Runs `change` on board `number` with the rack locked; false for no such board.
    template <typename Change>
    bool WithBoard(int number, Change change) {
        std::lock_guard lock(mutex_);
        if (number < 1 || number > static_cast<int>(boards_.size())) {
            return false;
        }
        return change(*boards_[static_cast<std::size_t>(number - 1)]);
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Board>> boards_;
};

// "0001" for 1, as board numbers show in serial numbers.
inline std::string FourDigits(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return digits;
}

}  // namespace testbed
