#include "platform/posix/cp932_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace posix {

namespace {

// Owns one iconv conversion.
class Conversion {
  public:
    Conversion(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Conversion() {
        if (Valid()) {
            iconv_close(cd_);
        }
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; each piece that cannot be converted becomes `replacement` and
    // `skipUnit` bytes of input are passed over.
    std::string Run(std::string_view in, std::string_view replacement, std::size_t skipUnit) {
        // Back to the initial state, whatever the last text left behind.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char chunk[256];
        while (inLeft > 0) {
            char* outPtr = chunk;
            std::size_t outLeft = sizeof chunk;
            const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // EILSEQ or EINVAL (an incomplete sequence at the end): replace one unit.
                out.append(replacement);
                const std::size_t skip = std::min(skipUnit, inLeft);
                inPtr += skip;
                inLeft -= skip;
            }
        }
        return out;
    }

  private:
    iconv_t cd_;
};

// Opening a conversion costs more than converting a report, and one is used for every report and
// every command: each thread keeps its own pair, as an iconv conversion is no thread's to share.
Conversion& ToCp932() {
    thread_local Conversion conversion("CP932", "UTF-16LE");
    return conversion;
}

Conversion& FromCp932() {
    thread_local Conversion conversion("UTF-16LE", "CP932");
    return conversion;
}

// Code page 932 keeps the 128 ASCII characters where ASCII has them (0x5C is the backslash and
// 0x7E the tilde, as Windows maps them), so a text of them alone needs no conversion: the
// board's replies and the program's commands are such texts.
template <typename Unit>
bool AllAscii(std::basic_string_view<Unit> text) {
    return std::all_of(text.begin(), text.end(), [](Unit unit) {
        return static_cast<std::make_unsigned_t<Unit>>(unit) < 0x80;
    });
}

}  // namespace

std::size_t WideToCp932(std::u16string_view text, char* out, std::size_t capacity) {
    if (text.empty() || capacity == 0) {
        return 0;
    }
    if (AllAscii(text)) {
        const std::size_t count = std::min(text.size(), capacity);
        std::copy_n(text.begin(), count, out);
        return count;
    }
    Conversion& conversion = ToCp932();
    if (!conversion.Valid()) {
        return 0;
    }
    std::string utf16(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        utf16[2 * i] = static_cast<char>(text[i] & 0xFF);
        utf16[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    // A character that code page 932 lacks becomes '?', as WideCharToMultiByte makes it.
    const std::string converted = conversion.Run(utf16, "?", 2);
    // Cut to the capacity like the Windows build, even inside a double-byte character.
    const std::size_t count = std::min(converted.size(), capacity);
    std::memcpy(out, converted.data(), count);
    return count;
}

std::size_t Cp932ToWide(std::string_view text, char16_t* out, std::size_t capacity) {
    if (text.empty() || capacity == 0) {
        return 0;
    }
    if (AllAscii(text)) {
        const std::size_t count = std::min(text.size(), capacity);
        std::copy_n(text.begin(), count, out);
        return count;
    }
    Conversion& conversion = FromCp932();
    if (!conversion.Valid()) {
        return 0;
    }
    const std::string utf16 = conversion.Run(text, std::string_view("?\0", 2), 1);
    const std::size_t count = std::min(utf16.size() / 2, capacity);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                       static_cast<unsigned char>(utf16[2 * i + 1]) << 8);
    }
    return count;
}

}  // namespace posix
