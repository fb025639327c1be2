#pragma once

#include <cstddef>
#include <string_view>

#include "device/board_text_codec.h"

namespace posix {

// Text as a Japanese Windows system converts it, with code page 932 (through iconv). Each writes
// at most `capacity` units and returns how many it wrote: the whole text is converted, then cut
// to the capacity, as the Windows build does, even inside a double-byte character. A character
// that code page 932 lacks becomes '?', and so does each byte that does not decode.
std::size_t WideToCp932(std::u16string_view text, char* out, std::size_t capacity);
std::size_t Cp932ToWide(std::string_view text, char16_t* out, std::size_t capacity);

// The two as the codec of a board's reports.
class Cp932TextCodec : public device::BoardTextCodec {
  public:
    std::size_t Encode(std::u16string_view text, char* out, std::size_t capacity) const override {
        return WideToCp932(text, out, capacity);
    }
    std::size_t Decode(std::string_view text, char16_t* out, std::size_t capacity) const override {
        return Cp932ToWide(text, out, capacity);
    }
};

}  // namespace posix
