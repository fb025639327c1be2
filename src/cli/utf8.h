#pragma once

#include <string>
#include <string_view>

namespace cli {

// UTF-8 text, as command lines and terminals carry it, as the program's UTF-16; a byte that
// starts no well-formed sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

}  // namespace cli
