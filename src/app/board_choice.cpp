/*
 * Names boards for the user and turns the boards present into menu items and back. Follow has to
 * see the current boards before BoardMenuItems runs, because the items take their commands from
 * CommandOf, which gives 0 for a board it does not know. A click comes back through BoardOf, which
 * yields the board's id.
 */
#include "app/board_choice.h"

#include <algorithm>

#include "../../res/resource.h"

namespace {

constexpr unsigned kBoardCommandStep = 0x10;
// System-menu commands of applications stay below the system's own, which start at 0xF000.
constexpr std::size_t kBoardCommandSlots = (0xF000 - IDM_BOARD_FIRST) / kBoardCommandStep;

unsigned CommandOfSlot(std::size_t slot) {
    return static_cast<unsigned>(IDM_BOARD_FIRST + slot * kBoardCommandStep);
}

// A menu shows '&' as the mark of the access key; "&&" shows the character itself.
std::u16string MenuText(std::u16string_view text) {
    std::u16string escaped;
    for (char16_t unit : text) {
        if (unit == u'&') {
            escaped += u'&';
        }
        escaped += unit;
    }
    return escaped;
}

}  // namespace

std::u16string_view BoardName(const device::BoardListing& board) {
    if (!board.serialNumber.empty()) {
        return board.serialNumber;
    }
    return board.location.empty() ? std::u16string_view(board.path) : board.location;
}

void BoardMenuCommands::Follow(std::span<const device::PresentBoard> boards) {
    // Boards that have left go first, so their slots count as free for the newcomers below.
    std::erase_if(commands_, [&](const auto& entry) {
        return std::none_of(boards.begin(), boards.end(),
                            [&](const auto& board) { return board.id == entry.first; });
    });
    for (const device::PresentBoard& board : boards) {
        // Once all slots are held, a further board gets no command. This check also ensures that
        // the slot search below finds a free one; with none it would never end.
        if (commands_.contains(board.id) || commands_.size() == kBoardCommandSlots) {
            continue;
        }
        // The next slot that no present board holds, going round.
        while (std::any_of(commands_.begin(), commands_.end(), [&](const auto& entry) {
            return entry.second == CommandOfSlot(nextSlot_);
        })) {
            nextSlot_ = (nextSlot_ + 1) % kBoardCommandSlots;
        }
        commands_.emplace(board.id, CommandOfSlot(nextSlot_));
        // Stepping past the slot just given delays its reuse: if slot 3 was given and its board
        // leaves, the next board gets slot 4 when that is free.
        nextSlot_ = (nextSlot_ + 1) % kBoardCommandSlots;
    }
}

std::optional<device::BoardId> BoardMenuCommands::BoardOf(unsigned command) const {
    // The match works only while IDM_BOARD_FIRST is a multiple of 16, since the mask clears the
    // low four bits of the incoming command but not of the stored one.
    const unsigned item = command & 0xFFF0;
    for (const auto& [board, boardCommand] : commands_) {
        if (boardCommand == item) {
            return board;
        }
    }
    return std::nullopt;
}

unsigned BoardMenuCommands::CommandOf(device::BoardId board) const {
    const auto found = commands_.find(board);
    return found != commands_.end() ? found->second : 0;
}

std::vector<afx::MenuItem> BoardMenuItems(std::span<const device::PresentBoard> boards,
                                          const device::PresentBoard* connected,
                                          const BoardMenuCommands& commands) {
    std::vector<afx::MenuItem> items;
    if (boards.size() < 2) {
        return items;
    }
    const auto listed = boards.first(std::min(boards.size(), kMostBoardMenuItems));
    for (const device::PresentBoard& present : listed) {
        const device::BoardListing& board = present.listing;
        const std::u16string_view name = BoardName(board);
        std::u16string label(name);
        // The count includes the board itself, hence more than 1. Only listed boards are compared,
        // so a namesake past the limit adds no suffix.
        const bool shared = std::count_if(listed.begin(), listed.end(), [&](const auto& other) {
                                return BoardName(other.listing) == name;
                            }) > 1;
        if (shared) {
            // When the shared name already is the location, repeating it would tell nothing apart,
            // so the path is shown instead.
            const bool locationTells = !board.location.empty() && board.location != name;
            label += u" (";
            label += locationTells ? board.location : board.path;
            label += u")";
        }
        // Escaping comes last so that it covers the suffix too: "A&B" is shown as such only when
        // passed as "A&&B".
        items.push_back({commands.CommandOf(present.id), MenuText(label),
                         connected != nullptr && present.id == connected->id});
    }
    return items;
}
