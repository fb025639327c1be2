#include "platform/win32/hid_win32.h"

#include <hidpi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/ansi_text_win32.h"
#include "platform/win32/hid_search_win32.h"
#include "platform/win32/interface_notices_win32.h"
#include "platform/win32/open_failure_win32.h"
#include "platform/win32/owned_handle_win32.h"
#include "platform/win32/system_library.h"

namespace win32 {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

const wchar_t* AsWide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// How many input reports the system keeps for a read handle until they are read; its maximum.
constexpr ULONG kInputBufferReports = 512;

template <typename Function>
Function Resolve(HMODULE module, const char* name) {
    return module == nullptr
               ? nullptr
               : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

Win32HidPort::Win32HidPort() : m_hidLibrary(LoadSystemLibrary(L"hid.dll")) {
    HMODULE module = m_hidLibrary.get();
    m_pfnGetHidGuid = Resolve<decltype(m_pfnGetHidGuid)>(module, "HidD_GetHidGuid");
    m_pfnGetPreparsedData =
        Resolve<decltype(m_pfnGetPreparsedData)>(module, "HidD_GetPreparsedData");
    m_pfnGetCaps = Resolve<decltype(m_pfnGetCaps)>(module, "HidP_GetCaps");
    m_pfnFreePreparsedData =
        Resolve<decltype(m_pfnFreePreparsedData)>(module, "HidD_FreePreparsedData");
    m_pfnSetNumInputBuffers =
        Resolve<decltype(m_pfnSetNumInputBuffers)>(module, "HidD_SetNumInputBuffers");
    m_pfnGetSerialNumber =
        Resolve<decltype(m_pfnGetSerialNumber)>(module, "HidD_GetSerialNumberString");
}

Win32HidPort::~Win32HidPort() = default;

bool Win32HidPort::HidLibraryLoaded() const {
    return m_pfnGetHidGuid != nullptr && m_pfnGetPreparsedData != nullptr &&
           m_pfnGetCaps != nullptr;
}

bool Win32HidPort::EnumerateInterfaces(
    const std::function<bool(device::HidInterfaceEntry&)>& visitor) {
    if (m_pfnGetHidGuid == nullptr) {
        return false;
    }
    GUID hidGuid;
    m_pfnGetHidGuid(&hidGuid);
    return VisitHidInterfaces(hidGuid, m_pfnGetSerialNumber, visitor);
}

std::optional<device::HidCaps> Win32HidPort::ReadCaps(HANDLE readHandle) const {
    if (!HidLibraryLoaded()) {
        return std::nullopt;
    }
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!m_pfnGetPreparsedData(readHandle, &preparsed) || preparsed == nullptr) {
        return std::nullopt;
    }
    HIDP_CAPS caps{};
    const bool read = m_pfnGetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    if (m_pfnFreePreparsedData != nullptr) {
        m_pfnFreePreparsedData(preparsed);
    }
    if (!read) {
        return std::nullopt;
    }
    return device::HidCaps{caps.InputReportByteLength, caps.OutputReportByteLength};
}

namespace {

device::WriteOutcome WriteOverlapped(HANDLE handle, const std::uint8_t* report, std::size_t length,
                                     std::chrono::milliseconds timeout) {
    // What the system may still write to while the write is under way: it outlives a write
    // whose cancel does not complete either.
    struct WriteUnderWay {
        OVERLAPPED overlapped{};
        OwnedHandle taken{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        std::vector<std::uint8_t> report;
    };
    // A driver that dispatches the write synchronously sees the cancel only once it returns.
    constexpr DWORD kCancelWaitMs = 100;

    auto write = std::make_unique<WriteUnderWay>();
    if (write->taken.get() == nullptr) {
        return device::WriteOutcome::Failed;
    }
    write->overlapped.hEvent = write->taken.get();
    write->report.assign(report, report + length);
    if (!WriteFile(handle, write->report.data(), static_cast<DWORD>(length), nullptr,
                   &write->overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        return device::WriteOutcome::Failed;
    }
    DWORD written = 0;
    if (WaitForSingleObject(write->taken.get(), static_cast<DWORD>(timeout.count())) !=
        WAIT_OBJECT_0) {
        CancelIoEx(handle, &write->overlapped);
        if (WaitForSingleObject(write->taken.get(), kCancelWaitMs) != WAIT_OBJECT_0) {
            write.release();  // left to the write, which may still complete into it
            return device::WriteOutcome::TimedOut;
        }
        const bool completedAnyway =
            GetOverlappedResult(handle, &write->overlapped, &written, FALSE);
        return completedAnyway && written == length ? device::WriteOutcome::Written
                                                    : device::WriteOutcome::TimedOut;
    }
    return GetOverlappedResult(handle, &write->overlapped, &written, FALSE) && written == length
               ? device::WriteOutcome::Written
               : device::WriteOutcome::Failed;
}

}  // namespace

Win32HidLink::Win32HidLink(const Win32HidPort& port, HANDLE write, HANDLE read)
    : m_port(port),
      m_hWrite(write),
      m_hRead(read),
      m_readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Win32HidLink::~Win32HidLink() {
    Close();
}

std::optional<device::HidCaps> Win32HidLink::ReadCaps() {
    return m_port.ReadCaps(m_hRead);
}

device::WriteOutcome Win32HidLink::WriteReport(const std::uint8_t* report, std::size_t length,
                                               std::chrono::milliseconds timeout) {
    return WriteOverlapped(m_hWrite, report, length, timeout);
}

device::ReadOutcome Win32HidLink::ReadReport(std::uint8_t* buffer, std::size_t length) {
    // One event for every read of the link, which ReadFile resets: an event made and closed at
    // each read cost two more calls into the system a report (under Wine, two trips to its
    // server).
    if (m_readDone.get() == nullptr) {
        return device::ReadOutcome::Failed;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_readDone.get();
    HANDLE handle = INVALID_HANDLE_VALUE;
    {
        std::lock_guard lock(m_gate);
        handle = m_hRead;
        if (handle == INVALID_HANDLE_VALUE) {
            return device::ReadOutcome::Failed;
        }
        if (!ReadFile(handle, buffer, static_cast<DWORD>(length), nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING) {
            return device::ReadOutcome::Failed;
        }
    }
    // Blocks on the read's event; closing the handle cancels the read, which sets it.
    DWORD received = 0;
    if (!GetOverlappedResult(handle, &overlapped, &received, TRUE) || received == 0) {
        return device::ReadOutcome::Failed;
    }
    std::memset(buffer + received, 0, length - std::min<std::size_t>(received, length));
    return device::ReadOutcome::Completed;
}

void Win32HidLink::Close() {
    std::lock_guard lock(m_gate);
    if (m_hWrite != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hWrite);
        m_hWrite = INVALID_HANDLE_VALUE;
    }
    if (m_hRead != INVALID_HANDLE_VALUE) {
        CancelIoEx(m_hRead, nullptr);
        ::CloseHandle(m_hRead);
        m_hRead = INVALID_HANDLE_VALUE;
    }
}

std::unique_ptr<device::HidLink> Win32HidPort::Open(const std::u16string& path,
                                                    device::OpenError* why) {
    // Overlapped, so that a write the device never takes can be given up.
    const HANDLE write =
        CreateFileW(AsWide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (write == INVALID_HANDLE_VALUE) {
        if (why != nullptr) {
            *why = DescribeOpenFailure(GetLastError());
        }
        return nullptr;
    }
    const HANDLE read = CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (read == INVALID_HANDLE_VALUE) {
        if (why != nullptr) {
            *why = DescribeOpenFailure(GetLastError());
        }
        ::CloseHandle(write);
        return nullptr;
    }
    // The system keeps 32 reports by default, 32 ms at the board's fastest: room for half a
    // second lets a reader held up by a busy machine lose none. A device that refuses keeps its
    // default.
    if (m_pfnSetNumInputBuffers != nullptr) {
        m_pfnSetNumInputBuffers(read, kInputBufferReports);
    }
    return std::make_unique<Win32HidLink>(*this, write, read);
}

std::unique_ptr<device::InterfaceWatch> Win32HidPort::WatchInterfaces(
    std::function<void()> notice) {
    if (m_pfnGetHidGuid == nullptr) {
        return nullptr;
    }
    GUID hidGuid;
    m_pfnGetHidGuid(&hidGuid);
    return WatchInterfaceClass(hidGuid, std::move(notice));
}

const device::BoardTextCodec& Win32HidPort::TextCodec() const {
    static const AnsiCodePageCodec codec;
    return codec;
}

}  // namespace win32
