/*
 * Filters the port's enumeration by vendor and product id and builds one listing per match; the
 * visitor always returns false, so the enumeration runs to its end.
 */
#include "device/board_list.h"

#include <algorithm>

namespace device {

std::optional<std::vector<BoardListing>> ListBoards(HidPort& port, int vid, int pid,
                                                    std::span<const BoardListing> known) {
    if (!port.HidLibraryLoaded()) {
        return std::nullopt;
    }
    std::vector<BoardListing> boards;
    const bool enumerated = port.EnumerateInterfaces([&](HidInterfaceEntry& entry) {
        if (entry.ReadIds() != HidIds{vid, pid}) {
            return false;
        }
        auto path = entry.ReadDevicePath();
        if (!path) {
            return false;
        }
        const auto seen = std::find_if(known.begin(), known.end(), [&](const BoardListing& board) {
            return board.path == *path;
        });
        if (seen != known.end()) {
            boards.push_back({std::move(*path), seen->serialNumber, seen->location, vid, pid});
        } else {
            // A failed read is stored as empty text, and a later search given this listing in
            // `known` keeps it without asking again.
            boards.push_back({std::move(*path), entry.ReadSerialNumber().value_or(u""),
                              entry.ReadLocation().value_or(u""), vid, pid});
        }
        return false;
    });
    // Returning the empty vector here would make BoardMonitor report every board as left.
    if (!enumerated) {
        return std::nullopt;
    }
    return boards;
}

}  // namespace device
