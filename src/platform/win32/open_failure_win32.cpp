/*
 * Translates a Win32 error code into the device layer's open error: a reason the program can
 * branch on and a text for people to read. The text falls back to the bare number when the system
 * has none.
 */
#include "platform/win32/open_failure_win32.h"

#include <string>

namespace win32 {

namespace {

device::OpenFailure ReasonOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return device::OpenFailure::NotPermitted;
        case ERROR_SHARING_VIOLATION:
            return device::OpenFailure::HeldByOther;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
            return device::OpenFailure::Gone;
        default:
            return device::OpenFailure::Other;
    }
}

std::u16string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system writes a pointer to its own buffer into `text`, hence the
    // cast; LocalFree releases it. IGNORE_INSERTS leaves placeholders such as %1 as they are, as
    // no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message;
    if (length != 0 && text != nullptr) {
        message.assign(reinterpret_cast<const char16_t*>(text), length);
    }
    LocalFree(text);
    // The system ends its sentences with a line break.
    while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n')) {
        message.pop_back();
    }
    // Also reached when the text was nothing but line breaks. Code 31 becomes "error 31".
    if (message.empty()) {
        message = u"error ";
        for (char digit : std::to_string(error)) {
            message += static_cast<char16_t>(digit);
        }
    }
    return message;
}

}  // namespace

device::OpenError DescribeOpenFailure(DWORD error) {
    return {ReasonOf(error), SystemMessage(error), {}};
}

}  // namespace win32
