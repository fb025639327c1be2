// Which board the supervisor tries first, and how the board menu names and numbers the boards.
#include "app/board_choice.h"

#include <gtest/gtest.h>

#include "../../res/resource.h"

namespace {

constexpr int kVid = 0x04D8;
constexpr int kPid = 0x003F;

device::BoardListing Board(std::u16string path, std::u16string serial = u"",
                           std::u16string location = u"") {
    return {std::move(path), std::move(serial), std::move(location), kVid, kPid};
}

TEST(BoardsToTry, TheChosenBoardFirstWhilePresentAndNeverOnePassedOver) {
    const std::vector<device::BoardListing> boards = {Board(u"a"), Board(u"b"), Board(u"c")};
    struct Case {
        const char* name;
        std::u16string chosen;
        std::vector<std::u16string> passedOver;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {"nothing chosen: the order found", u"", {}, {u"a", u"b", u"c"}},
        {"the chosen board first", u"c", {}, {u"c", u"a", u"b"}},
        {"a chosen board that is gone", u"x", {}, {u"a", u"b", u"c"}},
        {"passed over", u"", {u"a"}, {u"b", u"c"}},
        {"chosen but passed over", u"b", {u"b"}, {u"a", u"c"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(BoardsToTry(boards, test.chosen, test.passedOver), test.expected);
    }
}

TEST(BoardMenuItems, OneItemABoardNamedAndNumberedWithTheConnectedOneChecked) {
    const auto items = BoardMenuItems(
        std::vector{Board(u"p1", u"SN-1", u"L1"), Board(u"p2", u"SN-2", u"L2")}, u"p2");
    EXPECT_EQ(items, (std::vector<afx::MenuItem>{{IDM_BOARD_FIRST, u"SN-1", false},
                                                 {IDM_BOARD_FIRST + 0x10, u"SN-2", true}}));
    // Nothing connected, nothing checked.
    for (const afx::MenuItem& item : BoardMenuItems(std::vector{Board(u"p1"), Board(u"p2")}, u"")) {
        EXPECT_FALSE(item.checked);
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
        for (const afx::MenuItem& item : BoardMenuItems(test.boards, u"")) {
            labels.push_back(item.text);
        }
        EXPECT_EQ(labels, test.expected);
    }
}

TEST(BoardMenuItems, BoardsPastTheMostTheMenuHoldsAreLeftOut) {
    std::vector<device::BoardListing> boards;
    for (std::size_t index = 0; index <= kMostBoardMenuItems; ++index) {
        std::u16string path = u"p";
        path.append(index + 1, u'x');
        boards.push_back(Board(path));
    }
    const auto items = BoardMenuItems(boards, u"");
    ASSERT_EQ(items.size(), kMostBoardMenuItems);
    EXPECT_EQ(BoardOfMenuCommand(items.back().command), kMostBoardMenuItems - 1);
}

TEST(BoardOfMenuCommand, NamesTheBoardOfAnItemWhateverTheSystemsLowBits) {
    struct Case {
        unsigned command;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {IDM_BOARD_FIRST, 0},
        {IDM_BOARD_FIRST + 0x1F, 1},
        {IDM_BOARD_FIRST + 0x10 * (kMostBoardMenuItems - 1) + 0xF, kMostBoardMenuItems - 1},
        {IDM_BOARD_FIRST + 0x10 * kMostBoardMenuItems, std::nullopt},
        {IDM_BOARD_FIRST - 1, std::nullopt},
        {IDM_ABOUTBOX, std::nullopt},
        {0xF060, std::nullopt},  // close
    };
    for (const Case& test : cases) {
        EXPECT_EQ(BoardOfMenuCommand(test.command), test.expected) << std::hex << test.command;
    }
}

}  // namespace
