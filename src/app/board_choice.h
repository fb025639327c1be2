#pragma once

// The boards present, as the connection supervisor tries them and as the board menu shows them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "afx/ui_port.h"
#include "device/board_list.h"

// The board menu's name in the system menu.
inline constexpr std::u16string_view kBoardMenuText = u"ボード(&B)";
// Boards past this many are left out of the menu; the supervisor still finds them.
inline constexpr std::size_t kMostBoardMenuItems = 64;

// The paths that the supervisor tries, in order: the board the user chose, while it is present,
// then the others in the order the search found them. Boards passed over are left out.
std::vector<std::u16string> BoardsToTry(std::span<const device::BoardListing> boards,
                                        std::u16string_view chosenPath,
                                        std::span<const std::u16string> passedOver);

// The board menu: one item per board in the order found, named by its serial number, else its
// location, else its path, and checked when it is the connected one. A name that two boards share
// gets the location (else the path) after it. No items for fewer than two boards: with one there
// is nothing to choose.
std::vector<afx::MenuItem> BoardMenuItems(std::span<const device::BoardListing> boards,
                                          std::u16string_view connectedPath);

// The item of the board menu (counted from 0) that a system command names, or nothing for any
// other command. The system keeps a command's low four bits for itself.
std::optional<std::size_t> BoardOfMenuCommand(unsigned command);
