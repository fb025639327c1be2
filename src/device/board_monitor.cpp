/*
 * Keeps the boards of the last listing and finds arrivals and departures by comparing paths with a
 * new one. Only Refresh changes that set; a notice from the watch merely says that calling it is
 * worthwhile. Ids come from a growing counter, so a board that leaves in one listing and returns
 * in another gets a new id, while its identity can still find it.
 */
#include "device/board_monitor.h"

#include <algorithm>

namespace device {

BoardIdentity IdentityOf(const BoardListing& board) {
    if (board.serialNumber.empty() && board.location.empty()) {
        return {{}, {}, board.path};
    }
    return {board.serialNumber, board.location, {}};
}

BoardMonitor::BoardMonitor(HidPort& port, int vid, int pid) : port_(port), vid_(vid), pid_(pid) {}

BoardMonitor::~BoardMonitor() = default;

bool BoardMonitor::Watch(std::function<void()> notice) {
    // The old watch goes first, so its callback has finished before the new one can run.
    StopWatching();
    watch_ = port_.WatchInterfaces(std::move(notice));
    return watch_ != nullptr;
}

void BoardMonitor::StopWatching() {
    watch_.reset();
}

std::optional<std::vector<BoardChange>> BoardMonitor::Refresh() {
    std::vector<BoardListing> known;
    known.reserve(boards_.size());
    for (const PresentBoard& board : boards_) {
        known.push_back(board.listing);
    }
    auto listed = ListBoards(port_, vid_, pid_, known);
    // `boards_` stays untouched here, so the next successful listing is compared with the last
    // good one.
    if (!listed) {
        return std::nullopt;
    }
    // A path names one board for as long as that board is present.
    const auto atPath = [](const auto& boards, const std::u16string& path) {
        return std::find_if(boards.begin(), boards.end(),
                            [&](const auto& board) { return board.listing.path == path; });
    };
    std::vector<BoardChange> changes;
    std::vector<PresentBoard> present;
    present.reserve(listed->size());
    for (BoardListing& listing : *listed) {
        const auto seen = atPath(boards_, listing.path);
        if (seen != boards_.end()) {
            // Copied, not moved, because `boards_` is still compared below.
            present.push_back(*seen);
        } else {
            // The first id is 1, so the default `preferred` of 0 matches no board.
            present.push_back({++lastId_, std::move(listing)});
        }
    }
    // Both loops need the old set: going from A, B to B, C gives Left A, then Arrived C.
    for (const PresentBoard& board : boards_) {
        if (atPath(present, board.listing.path) == present.end()) {
            changes.push_back({BoardChange::Kind::Left, board});
        }
    }
    for (const PresentBoard& board : present) {
        if (atPath(boards_, board.listing.path) == boards_.end()) {
            changes.push_back({BoardChange::Kind::Arrived, board});
        }
    }
    boards_ = std::move(present);
    return changes;
}

// The pointer leads into `boards_`, so a successful Refresh invalidates it.
const PresentBoard* BoardMonitor::Find(BoardId id) const {
    const auto found = std::find_if(boards_.begin(), boards_.end(),
                                    [&](const PresentBoard& board) { return board.id == id; });
    return found != boards_.end() ? &*found : nullptr;
}

const PresentBoard* BoardMonitor::FindByIdentity(const BoardIdentity& identity,
                                                 BoardId preferred) const {
    const PresentBoard* first = nullptr;
    for (const PresentBoard& board : boards_) {
        if (IdentityOf(board.listing) != identity) {
            continue;
        }
        if (board.id == preferred) {
            return &board;
        }
        if (first == nullptr) {
            first = &board;
        }
    }
    return first;
}

}  // namespace device
