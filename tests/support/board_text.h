#pragma once

// The board's talk in the forms tests compare: its ASCII texts as bytes and as UTF-16, and a
// text as one 65-byte report, the form both the program's commands and the board's replies
// take on the wire.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// One byte for each unit of an ASCII text.
inline std::string Ascii(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

// One unit for each byte of an ASCII text.
inline std::u16string Wide(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// Report ID 0, the text, zero padding to 65 bytes.
inline std::vector<std::uint8_t> TextReport(std::string_view text) {
    std::vector<std::uint8_t> report(65, 0);
    std::copy(text.begin(), text.end(), report.begin() + 1);
    return report;
}

}  // namespace test_support
