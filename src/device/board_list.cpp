#include "device/board_list.h"

#include "device/device_match.h"

namespace device {

std::optional<std::vector<BoardListing>> ListBoards(HidPort& port, int vid, int pid) {
    if (!port.HidLibraryLoaded()) {
        return std::nullopt;
    }
    const std::u16string pattern = DeviceMatchPattern(vid, pid);
    std::vector<BoardListing> boards;
    const bool enumerated = port.EnumerateInterfaces([&](HidInterfaceEntry& entry) {
        const auto hardwareIds = entry.ReadHardwareIds();
        if (!hardwareIds || !HardwareIdMatches(*hardwareIds, pattern)) {
            return false;
        }
        auto path = entry.ReadDevicePath();
        if (!path) {
            return false;
        }
        boards.push_back({std::move(*path), entry.ReadSerialNumber().value_or(u""),
                          entry.ReadLocation().value_or(u""), vid, pid});
        return false;
    });
    if (!enumerated) {
        return std::nullopt;
    }
    return boards;
}

}  // namespace device
