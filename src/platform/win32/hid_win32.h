#pragma once

#include <windows.h>

#include <hidsdi.h>

#include <memory>
#include <mutex>
#include <optional>

#include "device/hid_port.h"
#include "platform/win32/owned_handle_win32.h"

namespace win32 {

class Win32HidPort;

// A board's overlapped write handle and overlapped read handle. Reads are started only while the
// link is open, under the lock that Close takes, so a closed handle is never read and a read
// under way is always cancelled.
class Win32HidLink : public device::HidLink {
  public:
    Win32HidLink(const Win32HidPort& port, HANDLE write, HANDLE read);
    ~Win32HidLink() override;
    Win32HidLink(const Win32HidLink&) = delete;
    Win32HidLink& operator=(const Win32HidLink&) = delete;

    std::optional<device::HidCaps> ReadCaps() override;
    device::WriteOutcome WriteReport(const std::uint8_t* report, std::size_t length,
                                     std::chrono::milliseconds timeout) override;
    device::ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) override;
    void Close() override;

    // The read handle, for a look at what the system keeps for it; INVALID_HANDLE_VALUE once
    // closed.
    HANDLE ReadHandle() const { return m_hRead; }

  private:
    const Win32HidPort& m_port;
    std::mutex m_gate;
    HANDLE m_hWrite;
    HANDLE m_hRead;
    // Set by each read as it completes; the link's reads come one at a time from its reader.
    const OwnedHandle m_readDone;
};

// The HID port on Windows: hid.dll resolved at run time, and kernel32 files with overlapped reads
// and writes. Its search (hid_search_win32), notices (interface_notices_win32) and its boards'
// text codec (ansi_text_win32) each have a file of their own.
class Win32HidPort : public device::HidPort {
  public:
    Win32HidPort();
    ~Win32HidPort() override;
    Win32HidPort(const Win32HidPort&) = delete;
    Win32HidPort& operator=(const Win32HidPort&) = delete;

    bool HidLibraryLoaded() const override;
    bool EnumerateInterfaces(
        const std::function<bool(device::HidInterfaceEntry&)>& visitor) override;
    // A link holds an overlapped write handle and an overlapped read handle of the device.
    std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                          device::OpenError* why = nullptr) override;
    // The notices come on a thread of the watch's own (see WatchInterfaceClass).
    std::unique_ptr<device::InterfaceWatch> WatchInterfaces(std::function<void()> notice) override;
    // The system's ANSI code page (see AnsiCodePageCodec).
    const device::BoardTextCodec& TextCodec() const override;

    // The report lengths of a handle open for reading; virtual for a stand-in device with none.
    virtual std::optional<device::HidCaps> ReadCaps(HANDLE readHandle) const;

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
};

}  // namespace win32
