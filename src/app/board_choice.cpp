#include "app/board_choice.h"

#include <algorithm>

#include "../../res/resource.h"

namespace {

constexpr unsigned kBoardCommandStep = 0x10;

bool Contains(std::span<const std::u16string> paths, std::u16string_view path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

std::u16string_view NameOf(const device::BoardListing& board) {
    if (!board.serialNumber.empty()) {
        return board.serialNumber;
    }
    return board.location.empty() ? std::u16string_view(board.path) : board.location;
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

std::vector<std::u16string> BoardsToTry(std::span<const device::BoardListing> boards,
                                        std::u16string_view chosenPath,
                                        std::span<const std::u16string> passedOver) {
    std::vector<std::u16string> paths;
    for (const device::BoardListing& board : boards) {
        if (Contains(passedOver, board.path)) {
            continue;
        }
        if (board.path == chosenPath) {
            paths.insert(paths.begin(), board.path);
        } else {
            paths.push_back(board.path);
        }
    }
    return paths;
}

std::vector<afx::MenuItem> BoardMenuItems(std::span<const device::BoardListing> boards,
                                          std::u16string_view connectedPath) {
    std::vector<afx::MenuItem> items;
    if (boards.size() < 2) {
        return items;
    }
    const auto listed = boards.first(std::min(boards.size(), kMostBoardMenuItems));
    for (const device::BoardListing& board : listed) {
        const std::u16string_view name = NameOf(board);
        std::u16string label(name);
        const bool shared = std::count_if(listed.begin(), listed.end(), [&](const auto& other) {
                                return NameOf(other) == name;
                            }) > 1;
        if (shared) {
            const bool locationTells = !board.location.empty() && board.location != name;
            label += u" (";
            label += locationTells ? board.location : board.path;
            label += u")";
        }
        const auto command =
            static_cast<unsigned>(IDM_BOARD_FIRST + items.size() * kBoardCommandStep);
        items.push_back({command, MenuText(label), board.path == connectedPath});
    }
    return items;
}

std::optional<std::size_t> BoardOfMenuCommand(unsigned command) {
    const unsigned item = command & 0xFFF0;
    if (item < IDM_BOARD_FIRST) {
        return std::nullopt;
    }
    const std::size_t index = (item - IDM_BOARD_FIRST) / kBoardCommandStep;
    if (index >= kMostBoardMenuItems) {
        return std::nullopt;
    }
    return index;
}
