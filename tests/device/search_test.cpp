#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/board_list.h"
#include "device/device_match.h"
#include "platform/sim/sim_bus.h"

using namespace std::string_literals;

namespace {

constexpr int kVid = 0x04D8;
constexpr int kPid = 0x003F;

struct PresentDevice {
    std::u16string hardwareIds;
    std::u16string path;
    bool hardwareIdReadFails = false;
};

struct SearchCase {
    const char* name;
    std::vector<PresentDevice> devices;
    int vid = kVid;
    int pid = kPid;
    bool enumerationFails = false;
    bool hidLibraryLoaded = true;
    // The paths listed: every match, or nothing when the search could not be made.
    std::optional<std::vector<std::u16string>> expectedAll;
};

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
    return {
        {.name = "ids in capitals",
         .devices = {{u"HID\\VID_04D8&PID_003F\0"s, u"board"}},
         .expectedAll = std::vector<std::u16string>{u"board"}},
        {.name = "text after the ids",
         .devices = {{u"HID\\VID_04D8&PID_003F&REV_0001&Col01\0HID\\VID_04D8\0"s, u"board"}},
         .expectedAll = std::vector<std::u16string>{u"board"}},
        {.name = "ids only in a later hardware-ID string",
         .devices = {{u"HID\\VID_1234&PID_5678\0HID\\VID_04D8&PID_003F\0"s, u"other"}},
         .expectedAll = std::vector<std::u16string>{}},
        {.name = "other product id",
         .devices = {{u"HID\\VID_04D8&PID_0040\0"s, u"other"}},
         .expectedAll = std::vector<std::u16string>{}},
        {.name = "two matching devices: both are listed, in enumeration order",
         .devices = {{u"HID\\VID_1111&PID_2222\0"s, u"mouse"},
                     {u"HID\\vid_04d8&pid_003f\0"s, u"first"},
                     {u"HID\\VID_04D8&PID_003F\0"s, u"second"}},
         .expectedAll = std::vector<std::u16string>{u"first", u"second"}},
        {.name = "VID 0x4D8 is written with four digits",
         .devices = {{u"HID\\VID_4D8&PID_3F\0"s, u"unpadded"},
                     {u"HID\\VID_04D8&PID_003F\0"s, u"board"}},
         .vid = 0x4D8,
         .pid = 0x3F,
         .expectedAll = std::vector<std::u16string>{u"board"}},
        {.name = "no HID device", .devices = {}, .expectedAll = std::vector<std::u16string>{}},
        {.name = "failed enumeration",
         .devices = {{u"HID\\VID_04D8&PID_003F\0"s, u"board"}},
         .enumerationFails = true,
         .expectedAll = std::nullopt},
        {.name = "failed hardware-ID read: that interface is passed over",
         .devices = {{u"HID\\VID_04D8&PID_003F\0"s, u"unreadable", true},
                     {u"HID\\VID_04D8&PID_003F\0"s, u"board"}},
         .expectedAll = std::vector<std::u16string>{u"board"}},
        {.name = "HID library missing",
         .devices = {{u"HID\\VID_04D8&PID_003F\0"s, u"board"}},
         .hidLibraryLoaded = false,
         .expectedAll = std::nullopt},
    };
}

TEST(ListBoards, ListsEachInterfaceWhoseFirstHardwareIdHoldsTheIds) {
    for (const SearchCase& test : SearchCases()) {
        SCOPED_TRACE(test.name);
        sim::SimBus bus;
        for (const PresentDevice& present : test.devices) {
            const sim::DeviceId id = bus.Attach({present.hardwareIds, present.path});
            bus.SetHardwareIdReadFails(id, present.hardwareIdReadFails);
        }
        bus.SetEnumerationFails(test.enumerationFails);
        bus.SetHidLibraryLoaded(test.hidLibraryLoaded);

        EXPECT_EQ(PathsOf(device::ListBoards(bus, test.vid, test.pid)), test.expectedAll);
    }
}

// A listing repeated while the same boards are present takes their serial numbers and locations
// from the last one rather than asking each device again; a board new to it is asked.
TEST(ListBoards, TakesTheStringsOfKnownBoardsFromTheLastListing) {
    sim::SimBus bus;
    device::SetHidPort(&bus);
    const std::u16string ids = u"HID\\VID_04D8&PID_003F\0"s;
    bus.Attach(
        {.hardwareIds = ids, .path = u"known", .serialNumber = u"SN-NOW", .location = u"L1"});
    bus.Attach({.hardwareIds = ids, .path = u"new", .serialNumber = u"SN-2", .location = u"L2"});
    const std::vector<device::BoardListing> known = {
        {u"gone", u"SN-9", u"L9", kVid, kPid},
        {u"known", u"SN-BEFORE", u"L-BEFORE", kVid, kPid},
    };

    EXPECT_EQ(device::ListBoards(bus, kVid, kPid, known),
              (std::vector<device::BoardListing>{{u"known", u"SN-BEFORE", u"L-BEFORE", kVid, kPid},
                                                 {u"new", u"SN-2", u"L2", kVid, kPid}}));
    EXPECT_EQ(device::ListBoards(bus, kVid, kPid),
              (std::vector<device::BoardListing>{{u"known", u"SN-NOW", u"L1", kVid, kPid},
                                                 {u"new", u"SN-2", u"L2", kVid, kPid}}));
}

TEST(DeviceMatch, PatternIsLowerCaseAndZeroFilled) {
    EXPECT_EQ(device::DeviceMatchPattern(0x04D8, 0x003F), u"vid_04d8&pid_003f");
    EXPECT_EQ(device::DeviceMatchPattern(0xABCDE, 0x1), u"vid_abcde&pid_0001");
}

TEST(DeviceMatch, LowerCasesAsciiLettersOnly) {
    // U+0130 (capital I with dot) lower-cases to 'i' in full Unicode, but not here.
    EXPECT_FALSE(device::HardwareIdMatches(u"V\u0130D_04D8&PID_003F", u"vid_04d8&pid_003f"));
    EXPECT_TRUE(device::HardwareIdMatches(u"\u00C9VID_04D8&PID_003F", u"vid_04d8&pid_003f"));
}

}  // namespace
