/*
 * Converts text between UTF-16 and UTF-8, going through one code point at a time. Malformed input
 * never stops a conversion: U+FFFD takes its place and reading goes on. FromUtf8 checks each
 * sequence in full before it hands the code point to AppendUtf16, which other code can also call
 * directly.
 */
#include "text/utf8.h"

namespace text {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        const bool highSurrogate = code >= 0xD800 && code <= 0xDBFF;
        if (highSurrogate && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // increment consumes the low half, so the loop does not meet it again as an unpaired
            // one.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = kReplacement;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // Four, six and six bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t code = 0;
        // The smallest code point that needs this many bytes. It rejects overlong forms: C0 80
        // decodes to 0, which is below 0x80.
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        }
        // Length is still 0 when the byte cannot start a sequence, such as a stray continuation
        // byte. The size test keeps the loop below from reading past the end.
        bool wellFormed = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; wellFormed && k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            wellFormed = IsContinuation(byte);
            code = (code << 6) | (byte & 0x3F);
        }
        wellFormed =
            wellFormed && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!wellFormed) {
            out += kReplacement;
            // Only the lead byte is skipped, so a valid character right after it survives: E2 41
            // gives U+FFFD and then "A".
            ++i;
            continue;
        }
        AppendUtf16(out, code);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Less 0x10000, a code point above U+FFFF fits in 20 bits, ten for each surrogate. A lone
// surrogate value passes through unchanged, which lets ErrorText append 16-bit wchar_t units one
// by one.
void AppendUtf16(std::u16string& out, char32_t code) {
    if (code >= 0x10000 && code <= 0x10FFFF) {
        out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else if (code > 0x10FFFF) {
        out += kReplacement;
    } else {
        out += static_cast<char16_t>(code);
    }
}

}  // namespace text
