#include "text/hex_number.h"

#include <algorithm>
#include <limits>

namespace text {
namespace {

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The characters that isspace accepts in the C locale.
bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

template <typename Char>
void AppendHex(std::basic_string<Char>& out, std::uint32_t value, int minDigits, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    Char reversed[8];
    int count = 0;
    do {
        reversed[count++] = static_cast<Char>(digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    for (int pad = count; pad < minDigits; ++pad)
        out += Char{'0'};
    while (count > 0)
        out += reversed[--count];
}

template void AppendHex(std::string&, std::uint32_t, int, bool);
template void AppendHex(std::u16string&, std::uint32_t, int, bool);

std::int32_t ReadHexNumberAt(std::u16string_view text, std::size_t position) {
    std::size_t i = position;
    const auto at = [&](std::size_t index) { return index < text.size() ? text[index] : u'\0'; };
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (at(i) == u'+' || at(i) == u'-') {
        negative = at(i) == u'-';
        ++i;
    }
    // "0x" counts as a prefix only when a digit follows; otherwise the "0" is the number.
    if (at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X') &&
        HexDigitValue(at(i + 2)) >= 0) {
        i += 2;
    }
    // Past this bound the result is clamped whatever the sign, so accumulation can stop growing.
    constexpr std::int64_t kSaturated = std::int64_t{1} << 32;
    std::int64_t magnitude = 0;
    for (int digit; (digit = HexDigitValue(at(i))) >= 0; ++i) {
        magnitude = std::min(magnitude * 16 + digit, kSaturated);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace text
