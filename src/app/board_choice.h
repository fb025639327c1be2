#pragma once

// The boards present as the board menu shows them, and the commands its items carry.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "afx/ui_port.h"
#include "device/board_monitor.h"

// The board menu's name in the system menu.
inline constexpr std::u16string_view kBoardMenuText = u"ボード(&B)";
// Boards past this many are left out of the menu; the supervisor still finds them.
inline constexpr std::size_t kMostBoardMenuItems = 64;

// How a board is named to the user: its serial number, else its location, else its path.
std::u16string_view BoardName(const device::BoardListing& board);

// The system-menu command of each board in the menu: a board keeps its command for as long as it
// is present, and a command is given again only once every other has been given since, so a
// click on an item of a board that has gone names no board, or one long gone.
class BoardMenuCommands {
  public:
    // Forgets the boards that are not in `boards` and gives each new one a command.
    void Follow(std::span<const device::PresentBoard> boards);
    // The board whose item carries `command`, or nothing. The system keeps a command's low four
    // bits for itself.
    std::optional<device::BoardId> BoardOf(unsigned command) const;
    // The command of a board that Follow has seen; 0 for any other.
    unsigned CommandOf(device::BoardId board) const;

  private:
    std::map<device::BoardId, unsigned> commands_;
    std::size_t nextSlot_ = 0;
};

// The board menu: one item per board in the order found, named by BoardName, and checked when it
// is the connected one. A name that two boards share gets the location (else the path) after it.
// No items for fewer than two boards: with one there is nothing to choose.
std::vector<afx::MenuItem> BoardMenuItems(std::span<const device::PresentBoard> boards,
                                          const device::PresentBoard* connected,
                                          const BoardMenuCommands& commands);
