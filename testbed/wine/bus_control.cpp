/*
 * Turns each request to the virtual bus driver into one DeviceIoControl call on a shared handle.
 * The handle is overlapped and each call has its own event, so a TakeOutput that waits for a
 * report doesn't hold up requests from other threads.
 */
#include "bus_control.h"

#include <winioctl.h>

#include <algorithm>

namespace testbed {

BusControl::BusControl(const std::wstring& controlPath)
    : m_handle(CreateFileW(controlPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr)) {}

BusControl::~BusControl() {
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
    }
}

bool BusControl::Call(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
                      HANDLE stop) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        return false;
    }
    DWORD returned = 0;
    bool done = DeviceIoControl(m_handle, code, const_cast<void*>(in), inLength, out, outLength,
                                &returned, &overlapped);
    if (!done && GetLastError() == ERROR_IO_PENDING) {
        if (stop != nullptr) {
            const HANDLE waits[] = {overlapped.hEvent, stop};
            // When both are signalled the lower index wins, so a request that has finished is not
            // cancelled by the stop.
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(m_handle, &overlapped);
            }
        }
        // Waits for the end even after a cancel: until then the driver may still write to
        // `overlapped` and to the caller's buffer, which must not go out of scope.
        done = GetOverlappedResult(m_handle, &overlapped, &returned, TRUE);
    }
    CloseHandle(overlapped.hEvent);
    // A reply of another length than asked for counts as failed; requests without output expect 0
    // bytes.
    return done && returned == outLength;
}

std::optional<ULONG> BusControl::Plug(std::uint16_t vendorId, std::uint16_t productId,
                                      const VirtualBoardShape& shape,
                                      std::wstring_view serialNumber) {
    VirtualBoardIds ids{vendorId, productId, shape, {}};
    // The array starts zeroed and its last unit is never written, so a longer text is cut and
    // still ends in a zero.
    serialNumber.copy(ids.serialNumber,
                      std::min<std::size_t>(serialNumber.size(), VIRTUAL_BOARD_SERIAL_UNITS - 1));
    VirtualBoardHandle child{};
    if (!Call(IOCTL_VIRTUAL_BOARD_PLUG, &ids, sizeof ids, &child, sizeof child)) {
        return std::nullopt;
    }
    return child.instance;
}

bool BusControl::Unplug(ULONG instance) {
    const VirtualBoardHandle child{instance};
    return Call(IOCTL_VIRTUAL_BOARD_UNPLUG, &child, sizeof child, nullptr, 0);
}

bool BusControl::PushInput(const VirtualBoardReport& report) {
    return Call(IOCTL_VIRTUAL_BOARD_PUSH_INPUT, &report, sizeof report, nullptr, 0);
}

bool BusControl::SetWriteMode(ULONG instance, ULONG mode) {
    const VirtualBoardWriteMode request{instance, mode};
    return Call(IOCTL_VIRTUAL_BOARD_WRITE_MODE, &request, sizeof request, nullptr, 0);
}

// A stop and a failed call both give nothing, and the caller can't tell them apart.
std::optional<VirtualBoardReport> BusControl::TakeOutput(HANDLE stop) {
    VirtualBoardReport report{};
    if (!Call(IOCTL_VIRTUAL_BOARD_TAKE_OUTPUT, nullptr, 0, &report, sizeof report, stop)) {
        return std::nullopt;
    }
    return report;
}

}  // namespace testbed
