/*
 * Converts text between UTF-16 and the system's ANSI code page. Both functions ask Windows for the
 * converted length, convert into a buffer of that size and copy out as much as fits.
 */
#include "platform/win32/ansi_text_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace win32 {

// The casts and copies below treat wchar_t and char16_t units as interchangeable, which needs
// equal sizes.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::size_t WideToAnsiCodePage(std::u16string_view text, char* out, std::size_t capacity) {
    if (text.empty() || capacity == 0) {
        return 0;
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int units = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return 0;
    }
    std::string converted(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, units, converted.data(), needed, nullptr, nullptr);
    // Counts bytes, not characters, so a cut can split a two-byte character. No terminating zero
    // is added.
    const std::size_t count = std::min(converted.size(), capacity);
    std::memcpy(out, converted.data(), count);
    return count;
}

std::size_t AnsiCodePageToWide(std::string_view text, char16_t* out, std::size_t capacity) {
    if (text.empty() || capacity == 0) {
        return 0;
    }
    const int bytes = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
    // Zero is how the call reports failure, so a failed conversion looks the same as an empty
    // text.
    if (needed <= 0) {
        return 0;
    }
    std::wstring converted(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, converted.data(), needed);
    const std::size_t count = std::min(converted.size(), capacity);
    std::memcpy(out, converted.data(), count * sizeof(char16_t));
    return count;
}

}  // namespace win32
