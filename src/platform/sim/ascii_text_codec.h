#pragma once

#include "device/board_text_codec.h"

namespace sim {

// The simulated boards' encoding, plain ASCII: any other unit becomes '?' and any byte from 0x80
// on becomes U+FFFD, one for one.
class AsciiTextCodec : public device::BoardTextCodec {
  public:
    std::size_t Encode(std::u16string_view text, char* out, std::size_t capacity) const override;
    std::size_t Decode(std::string_view text, char16_t* out, std::size_t capacity) const override;
};

}  // namespace sim
