#pragma once

#include <string>
#include <string_view>

namespace text {

// The program's UTF-16 text as the UTF-8 that files, pipes and terminals carry; an unpaired
// surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// UTF-8 text, as command lines and terminals carry it, as the program's UTF-16; a byte that
// starts no well-formed sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

// Appends one code point as UTF-16: a pair of surrogates above U+FFFF, U+FFFD past U+10FFFF.
void AppendUtf16(std::u16string& out, char32_t code);

}  // namespace text
