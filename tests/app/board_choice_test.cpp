// How the board menu names the boards, and the commands its items carry.
#include "app/board_choice.h"

#include <gtest/gtest.h>

#include "../../res/resource.h"

namespace {

constexpr int kVid = 0x04D8;
constexpr int kPid = 0x003F;

// An empty serial or location stands for a board that does not report one; the menu then falls
// back to the next name. All boards share the same ids, so those cannot tell them apart.
device::BoardListing Board(std::u16string path, std::u16string serial = u"",
                           std::u16string location = u"") {
    return {std::move(path), std::move(serial), std::move(location), kVid, kPid};
}

// Boards as the monitor lists them, numbered from 1 in the order given.
std::vector<device::PresentBoard> Present(std::vector<device::BoardListing> listings) {
    std::vector<device::PresentBoard> boards;
    for (device::BoardListing& listing : listings) {
        // The number is taken before the vector grows, so the first board gets 0 + 1 = 1.
        boards.push_back({boards.size() + 1, std::move(listing)});
    }
    return boards;
}

// Follow has to come before BoardMenuItems, which takes each item's command from the table. The
// table is new on every call, so commands start again from IDM_BOARD_FIRST.
std::vector<afx::MenuItem> ItemsOf(const std::vector<device::PresentBoard>& boards,
                                   const device::PresentBoard* connected = nullptr) {
    BoardMenuCommands commands;
    commands.Follow(boards);
    return BoardMenuItems(boards, connected, commands);
}

TEST(BoardMenuItems, OneItemABoardNamedWithItsCommandAndTheConnectedOneChecked) {
    const auto boards = Present({Board(u"p1", u"SN-1", u"L1"), Board(u"p2", u"SN-2", u"L2")});
    // Commands are 0x10 apart because the system uses the low four bits of a system command
    // itself; neighbouring values would be confused.
    EXPECT_EQ(ItemsOf(boards, &boards[1]),
              (std::vector<afx::MenuItem>{{IDM_BOARD_FIRST, u"SN-1", false},
                                          {IDM_BOARD_FIRST + 0x10, u"SN-2", true}}));
    // Nothing connected, nothing checked.
    for (const afx::MenuItem& item : ItemsOf(Present({Board(u"p1"), Board(u"p2")}))) {
        EXPECT_FALSE(item.checked);
    }
}

// A board keeps its command while it is present; the command of a board that has gone names no
// board, even once other boards have come, and the system's low four bits do not matter.
TEST(BoardMenuCommands, ABoardKeepsItsCommandWhilePresentAndAGoneBoardsCommandNamesNone) {
    // One table is kept across both Follow calls, since it is what remembers which command belongs
    // to which board.
    BoardMenuCommands commands;
    auto boards = Present({Board(u"a"), Board(u"b"), Board(u"c")});
    commands.Follow(boards);
    const unsigned ofB = commands.CommandOf(2);
    const unsigned ofC = commands.CommandOf(3);
    // Sets all four low bits, the most the system could change, and still finds board 3.
    EXPECT_EQ(commands.BoardOf(ofC | 0xF), 3u);

    boards.erase(boards.begin() + 1);                 // b leaves
    // The list now reads 4, 1, 3, so a board's position no longer matches its number.
    boards.insert(boards.begin(), {4, Board(u"d")});  // d arrives ahead of the others
    commands.Follow(boards);
    EXPECT_EQ(commands.CommandOf(3), ofC);
    EXPECT_EQ(commands.BoardOf(ofB), std::nullopt);
    // If d were given b's old command, a late click on b's item would connect d.
    EXPECT_NE(commands.CommandOf(4), ofB);
    EXPECT_EQ(commands.BoardOf(commands.CommandOf(4)), 4u);

    // The about command, the value just below the first board command and the system's close
    // command must all stay free for their own handling.
    for (const unsigned other : {unsigned{IDM_ABOUTBOX}, unsigned{IDM_BOARD_FIRST - 1}, 0xF060u}) {
        EXPECT_EQ(commands.BoardOf(other), std::nullopt) << std::hex << other;
    }
}

TEST(BoardMenuItems, NamesEachBoardSoThatTwoCanBeToldApart) {
    struct Case {
        const char* name;
        std::vector<device::BoardListing> boards;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {"one board or none: no menu", {Board(u"p1", u"SN-1")}, {}},
        {"none", {}, {}},
        {"without a serial number, the location; without either, the path",
         {Board(u"p1", u"", u"L1"), Board(u"p2")},
         {u"L1", u"p2"}},
        {"a serial number two boards share: each with its location, else its path",
         {Board(u"p1", u"SAME", u"L1"), Board(u"p2", u"SAME"), Board(u"p3", u"SN-3", u"L3")},
         {u"SAME (L1)", u"SAME (p2)", u"SN-3"}},
        {"'&' shown as itself, not as an access key",
         {Board(u"p1", u"A&B"), Board(u"p2", u"&&")},
         {u"A&&B", u"&&&&"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::u16string> labels;
        for (const afx::MenuItem& item : ItemsOf(Present(test.boards))) {
            labels.push_back(item.text);
        }
        EXPECT_EQ(labels, test.expected);
    }
}

TEST(BoardMenuItems, BoardsPastTheMostTheMenuHoldsAreLeftOut) {
    std::vector<device::BoardListing> listings;
    // Runs one past the limit, so exactly one board has to be left out.
    for (std::size_t index = 0; index <= kMostBoardMenuItems; ++index) {
        std::u16string path = u"p";
        // Lengthens the path by one each time (px, pxx, pxxx), so every board has a distinct name.
        path.append(index + 1, u'x');
        listings.push_back(Board(path));
    }
    const auto boards = Present(listings);
    BoardMenuCommands commands;
    commands.Follow(boards);
    const auto items = BoardMenuItems(boards, nullptr, commands);
    // ASSERT rather than EXPECT, because items.back() below needs a list that is not empty.
    ASSERT_EQ(items.size(), kMostBoardMenuItems);
    // The last item is board number kMostBoardMenuItems, so the boards kept are the first ones and
    // the one left out is the last.
    EXPECT_EQ(commands.BoardOf(items.back().command), kMostBoardMenuItems);
}

}  // namespace
