#pragma once

#include <cstddef>
#include <string_view>

#include "device/board_text_codec.h"

namespace win32 {

// Text converted with the system's ANSI code page, as the board's reports carry it. Each writes
// at most `capacity` units and returns how many it wrote: the whole text is converted, then cut
// to the capacity.
std::size_t WideToAnsiCodePage(std::u16string_view text, char* out, std::size_t capacity);
std::size_t AnsiCodePageToWide(std::string_view text, char16_t* out, std::size_t capacity);

// The two as the codec of a board's reports.
class AnsiCodePageCodec : public device::BoardTextCodec {
  public:
    std::size_t Encode(std::u16string_view text, char* out, std::size_t capacity) const override {
        return WideToAnsiCodePage(text, out, capacity);
    }
    std::size_t Decode(std::string_view text, char16_t* out, std::size_t capacity) const override {
        return AnsiCodePageToWide(text, out, capacity);
    }
};

}  // namespace win32
