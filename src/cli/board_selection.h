#pragma once

#include <string_view>
#include <vector>

#include "device/board_list.h"

namespace cli {

struct Selection {
    enum class Outcome {
        Chosen,   // `boards` holds the one board chosen
        NoBoard,  // no board is present
        NoMatch,  // boards are present, but none has the selector's serial, location or path
        Several,  // `boards` holds every board that could be meant
    };
    Outcome outcome;
    std::vector<device::BoardListing> boards;
};

// The board that `selector` (UTF-8) names by its serial number, its location or its device path
// (the path in any letter case, as Windows compares paths), or with an empty selector the only
// board present.
Selection SelectBoard(const std::vector<device::BoardListing>& present, std::string_view selector);

}  // namespace cli
