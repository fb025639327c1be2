#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// Appends `value` as hexadecimal digits, zero-filled to at least `minDigits`, as printf's
// "%0*x" (or "%0*X" with `upperCase`) prints an unsigned 32-bit value. For UTF-8 and UTF-16 text.
template <typename Char>
void AppendHex(std::basic_string<Char>& out, std::uint32_t value, int minDigits,
               bool upperCase = false);

// Reads a base-16 number starting at `position`, as strtol does with base 16: white space
// skipped, an optional sign, an optional "0x" or "0X", then hexadecimal digits up to the first
// other character. No digit gives 0; a value outside the int32 range is clamped to its nearer
// end. A position at or past the end of the text gives 0; nothing past the end is read.
std::int32_t ReadHexNumberAt(std::u16string_view text, std::size_t position);

}  // namespace text
