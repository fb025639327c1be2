#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "virtual_board_control.h"

namespace testbed {

// A board's reports: 64 bytes in and 64 bytes out, not numbered.
inline constexpr VirtualBoardShape kBoardShape{VIRTUAL_BOARD_PAYLOAD_BYTES,
                                               VIRTUAL_BOARD_PAYLOAD_BYTES, 0};

}  // namespace testbed

namespace testbed {

// The user-mode end of the bus driver's control interface. Calls may come from several
// threads at once.
class BusControl {
  public:
    explicit BusControl(const std::wstring& controlPath);
    ~BusControl();
    BusControl(const BusControl&) = delete;
    BusControl& operator=(const BusControl&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

    // A new child with these ids and serial number ("" for none); its instance number, or
    // nothing.
    std::optional<ULONG> Plug(std::uint16_t vendorId, std::uint16_t productId,
                              const VirtualBoardShape& shape = kBoardShape,
                              std::wstring_view serialNumber = {});
    bool Unplug(ULONG instance);
    bool PushInput(const VirtualBoardReport& report);
    // What the child does with its writes from now on: VIRTUAL_BOARD_WRITES_*.
    bool SetWriteMode(ULONG instance, ULONG mode);
    // Waits for the next output report of any child; nothing once `stop` is set.
    std::optional<VirtualBoardReport> TakeOutput(HANDLE stop);

  private:
    bool Call(DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
              HANDLE stop = nullptr);

    HANDLE m_handle;
};

}  // namespace testbed
