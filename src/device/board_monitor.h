#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/board_list.h"
#include "device/hid_port.h"

namespace device {

// What names a board across its comings and goings: its serial number and location where the
// system has them, else its path. A board that the system enumerates anew under another path
// keeps it.
struct BoardIdentity {
    std::u16string serialNumber;
    std::u16string location;
    std::u16string path;  // only when neither of the others names the board

    friend bool operator==(const BoardIdentity&, const BoardIdentity&) = default;
};

BoardIdentity IdentityOf(const BoardListing& board);

// One board for as long as it stays present; never given to another board.
using BoardId = std::uint64_t;

struct PresentBoard {
    BoardId id = 0;
    BoardListing listing;

    friend bool operator==(const PresentBoard&, const PresentBoard&) = default;
};

struct BoardChange {
    enum class Kind { Arrived, Left };
    Kind kind;
    PresentBoard board;

    friend bool operator==(const BoardChange&, const BoardChange&) = default;
};

// The boards with the given ids that are present, followed through the system's arrival and
// removal notices. Each board's serial number and location are asked of the device once, when it
// first appears. Used from one thread; only the notice callback runs elsewhere.
class BoardMonitor {
  public:
    BoardMonitor(HidPort& port, int vid, int pid);
    ~BoardMonitor();
    BoardMonitor(const BoardMonitor&) = delete;
    BoardMonitor& operator=(const BoardMonitor&) = delete;

    // Calls `notice` on any thread whenever a HID interface arrives or leaves, until
    // StopWatching or destruction; `notice` must not block. False when the system gives no
    // notices: then only Refresh finds out.
    bool Watch(std::function<void()> notice);
    void StopWatching();

    // Lists the boards present and returns what changed since the last listing: the boards that
    // left, then those that arrived, each in the order found. Nothing, with the boards as they
    // were, when the system's list could not be made.
    std::optional<std::vector<BoardChange>> Refresh();

    // The boards of the last listing, in the order found.
    const std::vector<PresentBoard>& Boards() const { return boards_; }
    const PresentBoard* Find(BoardId id) const;
    // The first present board with `identity`, preferring the board `preferred` when it has it.
    const PresentBoard* FindByIdentity(const BoardIdentity& identity, BoardId preferred = 0) const;

  private:
    HidPort& port_;
    const int vid_;
    const int pid_;
    std::vector<PresentBoard> boards_;
    BoardId lastId_ = 0;
    std::unique_ptr<InterfaceWatch> watch_;
};

}  // namespace device
