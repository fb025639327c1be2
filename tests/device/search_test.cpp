/*
 * Checks which interfaces device::ListBoards returns for one vendor and product id, in what order,
 * and where their serial numbers and locations come from. The table test attaches each row's
 * devices to a fresh bus, sets the failures the row asks for, and compares only the paths. The
 * second test compares whole listings, with and without an earlier listing passed in.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/board_list.h"
#include "platform/sim/sim_bus.h"

namespace {

constexpr int kVid = 0x04D8;
constexpr int kPid = 0x003F;

// Describes one interface to attach; idsReadFail makes only this interface's ids unreadable, while
// the failures in SearchCase affect the whole search.
struct PresentDevice {
    device::HidIds ids;
    std::u16string path;
    bool idsReadFail = false;
};

using Paths = std::vector<std::u16string>;

// Rows name only the fields they change, and the rest keep these defaults. Designated initializers
// must follow the declaration order, so moving a field here breaks the rows.
struct SearchCase {
    const char* name;
    std::vector<PresentDevice> devices;
    bool enumerationFails = false;
    bool hidLibraryLoaded = true;
    // The paths listed: every match, or nothing when the search could not be made.
    std::optional<std::vector<std::u16string>> expectedAll;
};

// Keeps "the search could not be made" (nullopt) apart from "nothing matched" (an empty vector),
// which a plain vector would merge.
std::optional<std::vector<std::u16string>> PathsOf(
    const std::optional<std::vector<device::BoardListing>>& boards) {
    if (!boards) {
        return std::nullopt;
    }
    std::vector<std::u16string> paths;
    for (const device::BoardListing& board : *boards) {
        paths.push_back(board.path);
    }
    return paths;
}

std::vector<SearchCase> SearchCases() {
    // Rows that use this match the search; the others differ in the product id alone (0x0040) or
    // in both ids.
    const device::HidIds board = {kVid, kPid};
    return {
        {.name = "the board", .devices = {{board, u"board"}}, .expectedAll = Paths{u"board"}},
        {.name = "other product id",
         .devices = {{{kVid, 0x0040}, u"other"}},
         .expectedAll = Paths{}},
        {.name = "two matching devices: both are listed, in enumeration order",
         .devices = {{{0x1111, 0x2222}, u"mouse"}, {board, u"first"}, {board, u"second"}},
         .expectedAll = Paths{u"first", u"second"}},
        {.name = "no HID device", .devices = {}, .expectedAll = Paths{}},
        {.name = "failed enumeration",
         .devices = {{board, u"board"}},
         .enumerationFails = true,
         .expectedAll = std::nullopt},
        {.name = "failed read of the ids: that interface is passed over",
         .devices = {{board, u"unreadable", true}, {board, u"board"}},
         .expectedAll = Paths{u"board"}},
        {.name = "HID library missing",
         .devices = {{board, u"board"}},
         .hidLibraryLoaded = false,
         .expectedAll = std::nullopt},
    };
}

TEST(ListBoards, ListsEachInterfaceOfTheIds) {
    for (const SearchCase& test : SearchCases()) {
        SCOPED_TRACE(test.name);
        sim::SimBus bus;
        for (const PresentDevice& present : test.devices) {
            // Devices are attached in row order, which is the order the listing is expected to
            // keep: "first" before "second".
            const sim::DeviceId id = bus.Attach({present.ids, present.path});
            bus.SetIdsReadFails(id, present.idsReadFail);
        }
        bus.SetEnumerationFails(test.enumerationFails);
        bus.SetHidLibraryLoaded(test.hidLibraryLoaded);

        EXPECT_EQ(PathsOf(device::ListBoards(bus, kVid, kPid)), test.expectedAll);
    }
}

// A listing repeated while the same boards are present takes their serial numbers and locations
// from the last one rather than asking each device again; a board new to it is asked.
TEST(ListBoards, TakesTheStringsOfKnownBoardsFromTheLastListing) {
    sim::SimBus bus;
    device::SetHidPort(&bus);
    const device::HidIds ids = {kVid, kPid};
    bus.Attach({.ids = ids, .path = u"known", .serialNumber = u"SN-NOW", .location = u"L1"});
    bus.Attach({.ids = ids, .path = u"new", .serialNumber = u"SN-2", .location = u"L2"});
    // "gone" is not attached, so it must not reappear in the result. The strings of "known" differ
    // from those on the bus, so the result shows which source was used.
    const std::vector<device::BoardListing> known = {
        {u"gone", u"SN-9", u"L9", kVid, kPid},
        {u"known", u"SN-BEFORE", u"L-BEFORE", kVid, kPid},
    };

    // "known" keeps SN-BEFORE although the bus now holds SN-NOW, while "new" has no earlier entry
    // and gets SN-2 from the bus.
    EXPECT_EQ(device::ListBoards(bus, kVid, kPid, known),
              (std::vector<device::BoardListing>{{u"known", u"SN-BEFORE", u"L-BEFORE", kVid, kPid},
                                                 {u"new", u"SN-2", u"L2", kVid, kPid}}));
    // Without an earlier listing both boards are read from the bus, so SN-NOW appears.
    EXPECT_EQ(device::ListBoards(bus, kVid, kPid),
              (std::vector<device::BoardListing>{{u"known", u"SN-NOW", u"L1", kVid, kPid},
                                                 {u"new", u"SN-2", u"L2", kVid, kPid}}));
}

}  // namespace
