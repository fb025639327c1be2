#pragma once

#include <cstddef>
#include <string_view>

namespace device {

// The encoding of the text that a board's reports carry. Each writes at most `capacity` units
// and returns how many it wrote.
class BoardTextCodec {
  public:
    virtual ~BoardTextCodec() = default;
    virtual std::size_t Encode(std::u16string_view text, char* out, std::size_t capacity) const = 0;
    virtual std::size_t Decode(std::string_view text, char16_t* out,
                               std::size_t capacity) const = 0;
};

}  // namespace device
