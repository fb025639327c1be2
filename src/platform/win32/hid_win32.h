#pragma once

#include <windows.h>

#include <hidsdi.h>

#include <memory>
#include <mutex>
#include <set>

#include "device/hid_port.h"

namespace win32 {

// The HID port on Windows: hid.dll resolved at run time, and kernel32 files with overlapped reads
// and writes. Its search (hid_search_win32), notices (interface_notices_win32) and text
// conversion (ansi_text_win32) each have a file of their own.
class Win32HidPort : public device::HidPort {
  public:
    Win32HidPort();
    ~Win32HidPort() override;
    Win32HidPort(const Win32HidPort&) = delete;
    Win32HidPort& operator=(const Win32HidPort&) = delete;

    bool HidLibraryLoaded() const override;
    bool EnumerateInterfaces(
        const std::function<bool(device::HidInterfaceEntry&)>& visitor) override;
    device::OsHandle OpenForWrite(const std::u16string& path,
                                  device::OpenError* why = nullptr) override;
    device::OsHandle OpenForOverlappedRead(const std::u16string& path,
                                           device::OpenError* why = nullptr) override;
    std::optional<device::HidCaps> ReadCaps(device::OsHandle readHandle) override;
    device::WriteOutcome WriteReport(device::OsHandle writeHandle, const std::uint8_t* report,
                                     std::size_t length,
                                     std::chrono::milliseconds timeout) override;
    device::ReadOutcome ReadReport(device::OsHandle readHandle, std::uint8_t* buffer,
                                   std::size_t length) override;
    void CloseHandle(device::OsHandle handle) override;
    // The notices come on a thread of the watch's own (see WatchInterfaceClass).
    std::unique_ptr<device::InterfaceWatch> WatchInterfaces(std::function<void()> notice) override;
    std::size_t WideToAnsi(std::u16string_view text, char* out, std::size_t capacity) override;
    std::size_t AnsiToWide(std::string_view text, char16_t* out, std::size_t capacity) override;

  private:
    struct ModuleDeleter {
        void operator()(HMODULE module) const { FreeLibrary(module); }
    };

    std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter> m_hidLibrary;
    decltype(&HidD_GetHidGuid) m_pfnGetHidGuid = nullptr;
    decltype(&HidD_GetPreparsedData) m_pfnGetPreparsedData = nullptr;
    decltype(&HidP_GetCaps) m_pfnGetCaps = nullptr;
    decltype(&HidD_FreePreparsedData) m_pfnFreePreparsedData = nullptr;
    decltype(&HidD_SetNumInputBuffers) m_pfnSetNumInputBuffers = nullptr;
    decltype(&HidD_GetSerialNumberString) m_pfnGetSerialNumber = nullptr;

    // Read handles still open: a read is started only on one of them, under the lock that
    // closing takes, so a closed handle is never read and a read under way is always cancelled.
    std::mutex m_readHandlesMutex;
    std::set<HANDLE> m_openReadHandles;
};

}  // namespace win32
