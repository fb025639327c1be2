/*
 * Builds the id pattern and looks for it in a hardware-ID list, lowering both sides before the
 * search.
 */
#include "device/device_match.h"

#include <algorithm>
#include <cstdio>

namespace device {

namespace {

char16_t AsciiLower(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

std::u16string AsciiLowered(std::u16string_view text) {
    std::u16string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLower);
    return lowered;
}

}  // namespace

std::u16string DeviceMatchPattern(int vid, int pid) {
    char formatted[32];
    // Ids are zero-padded to four digits: 0x12 and 0xABC give vid_0012&pid_0abc. Even two
    // eight-digit ids need only 26 bytes with the terminator.
    const int length = std::snprintf(formatted, sizeof formatted, "Vid_%04x&Pid_%04x",
                                     static_cast<unsigned>(vid), static_cast<unsigned>(pid));
    return AsciiLowered(std::u16string(formatted, formatted + length));
}

bool HardwareIdMatches(std::u16string_view hardwareIds, std::u16string_view pattern) {
    // Without a zero, `find` gives npos and the whole view is taken.
    const std::u16string_view firstId = hardwareIds.substr(0, hardwareIds.find(u'\0'));
    return AsciiLowered(firstId).find(AsciiLowered(pattern)) != std::u16string::npos;
}

}  // namespace device
