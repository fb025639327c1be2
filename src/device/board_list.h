#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/hid_port.h"

namespace device {

// One present HID interface with the board's ids, as a person chooses among several.
struct BoardListing {
    std::u16string path;
    std::u16string serialNumber;  // empty when the device has none or it could not be read
    std::u16string location;      // empty when the system names no place
    int vendorId = 0;
    int productId = 0;

    friend bool operator==(const BoardListing&, const BoardListing&) = default;
};

// Every present HID interface of the vendor and product ids, in enumeration order: the one
// search for boards. Nothing when the system's list of present
// devices could not be made or the HID library is missing, which is not the same as no board.
// A board whose path `known` lists keeps the serial number and location found for it then:
// reading them asks the device itself, which a search repeated while nothing changed need not.
std::optional<std::vector<BoardListing>> ListBoards(HidPort& port, int vid, int pid,
                                                    std::span<const BoardListing> known = {});

}  // namespace device
