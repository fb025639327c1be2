/*
 * Fetches the C library's message for an error number and decodes it one multibyte character at a
 * time, in the encoding of the current C locale, appending each as UTF-16.
 */
#include "text/error_text.h"

#include <cstring>
#include <cwchar>

#include "text/utf8.h"

namespace text {

std::u16string ErrorText(int error) {
    const char* text = std::strerror(error);
    const char* const end = text + std::strlen(text);
    std::u16string out;
    std::mbstate_t state{};
    while (text < end) {
        wchar_t wide = 0;
        const std::size_t length =
            std::mbrtowc(&wide, text, static_cast<std::size_t>(end - text), &state);
        // The two values mean an invalid and a cut-off sequence. Either way one byte is skipped
        // and the state cleared, so decoding restarts cleanly at the next byte.
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            out += u'\uFFFD';
            ++text;
            state = {};
            continue;
        }
        if (length == 0) {
            break;
        }
        // A 16-bit wchar_t is UTF-16 already; a 32-bit one is a code point.
        AppendUtf16(out, static_cast<char32_t>(wide));
        text += length;
    }
    return out;
}

}  // namespace text
