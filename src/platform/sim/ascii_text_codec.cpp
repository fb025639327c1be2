/*
 * Maps text and bytes one for one up to the capacity of the output, cutting the rest and writing
 * no terminating zero.
 */
#include "platform/sim/ascii_text_codec.h"

#include <algorithm>

namespace sim {

std::size_t AsciiTextCodec::Encode(std::u16string_view text, char* out,
                                   std::size_t capacity) const {
    const std::size_t count = std::min(text.size(), capacity);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    return count;
}

std::size_t AsciiTextCodec::Decode(std::string_view text, char16_t* out,
                                   std::size_t capacity) const {
    const std::size_t count = std::min(text.size(), capacity);
    for (std::size_t i = 0; i < count; ++i) {
        // Where char is signed, 0xE9 would be negative, pass the test below and come out as
        // U+FFE9.
        const auto byte = static_cast<unsigned char>(text[i]);
        out[i] = byte < 0x80 ? static_cast<char16_t>(byte) : u'\uFFFD';
    }
    return count;
}

}  // namespace sim
