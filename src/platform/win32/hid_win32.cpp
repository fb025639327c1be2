#include "platform/win32/hid_win32.h"

#include <dbt.h>
#include <setupapi.h>

#include <hidpi.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/win32/setupapi_records.h"
#include "platform/win32/system_library.h"

namespace win32 {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// INVALID_HANDLE_VALUE is the handle -1, so it converts to kInvalidHandle and back.

HANDLE ToHandle(device::OsHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}
device::OsHandle FromHandle(HANDLE handle) {
    return reinterpret_cast<device::OsHandle>(handle);
}

const wchar_t* AsWide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

class DeviceInfoSet {
  public:
    explicit DeviceInfoSet(HDEVINFO set) : m_set(set) {}
    ~DeviceInfoSet() {
        if (m_set != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(m_set);
        }
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

    HDEVINFO get() const { return m_set; }
    bool valid() const { return m_set != INVALID_HANDLE_VALUE; }

  private:
    HDEVINFO m_set;
};

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) {}
    ~OwnedHandle() {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE get() const { return m_handle; }

  private:
    HANDLE m_handle;
};

// One interface of the enumeration: its hardware-ID list comes from the device element that
// owns the interface. The set's own order pairs with nothing: Wine keeps an unplugged device
// in the set of present devices without its interface.
class InterfaceEntry : public device::HidInterfaceEntry {
  public:
    InterfaceEntry(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA& interfaceData)
        : m_set(set), m_interfaceData(interfaceData) {}

    std::optional<std::u16string> ReadHardwareIds() override {
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        // Without room for the path the call fails for want of a buffer, and still names the
        // device element.
        if (!SetupDiGetDeviceInterfaceDetailW(m_set, &m_interfaceData, nullptr, 0, nullptr,
                                              &deviceData) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return std::nullopt;
        }
        DWORD size = 0;
        SetupDiGetDeviceRegistryPropertyW(m_set, &deviceData, SPDRP_HARDWAREID, nullptr, nullptr, 0,
                                          &size);
        if (size < sizeof(char16_t)) {
            return std::nullopt;
        }
        std::vector<BYTE> value(size);
        DWORD delivered = 0;
        if (!SetupDiGetDeviceRegistryPropertyW(m_set, &deviceData, SPDRP_HARDWAREID, nullptr,
                                               value.data(), size, &delivered)) {
            return std::nullopt;
        }
        return HardwareIdsFromProperty(std::span(value.data(), std::min(delivered, size)));
    }

    std::optional<std::u16string> ReadDevicePath() override {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(m_set, &m_interfaceData, nullptr, 0, &size, nullptr);
        constexpr DWORD kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
        if (size <= kPathOffset) {
            return std::nullopt;
        }
        // Kept in DWORDs so that the record is aligned as the platform expects.
        std::vector<DWORD> record((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(record.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(m_set, &m_interfaceData, detail, size, nullptr,
                                              nullptr)) {
            return std::nullopt;
        }
        return DevicePathFromDetailRecord(
            std::span(reinterpret_cast<const std::uint8_t*>(record.data()), size));
    }

  private:
    HDEVINFO m_set;
    SP_DEVICE_INTERFACE_DATA m_interfaceData;
};

// A message-only window registered for the arrival and removal notices of one interface class.
class InterfaceNoticeWindow : public device::InterfaceWatch {
  public:
    InterfaceNoticeWindow(const GUID& interfaceClass, std::function<void()> notice)
        : m_notice(std::move(notice)) {
        static const ATOM windowClass = RegisterNoticeClass();
        if (windowClass == 0) {
            return;
        }
        m_window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), this);
        if (m_window == nullptr) {
            return;
        }
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = interfaceClass;
        m_registration =
            RegisterDeviceNotificationW(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    ~InterfaceNoticeWindow() override {
        if (m_registration != nullptr) {
            UnregisterDeviceNotification(m_registration);
        }
        if (m_window != nullptr) {
            DestroyWindow(m_window);
        }
    }
    InterfaceNoticeWindow(const InterfaceNoticeWindow&) = delete;
    InterfaceNoticeWindow& operator=(const InterfaceNoticeWindow&) = delete;

    bool Registered() const { return m_registration != nullptr; }

  private:
    static constexpr const wchar_t* kClassName = L"PorvikInterfaceNotices";

    static ATOM RegisterNoticeClass() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self =
            reinterpret_cast<InterfaceNoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_DEVICECHANGE && self != nullptr &&
            (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
            self->m_notice();
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    const std::function<void()> m_notice;
    HWND m_window = nullptr;
    HDEVNOTIFY m_registration = nullptr;
};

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
    const DeviceInfoSet set(
        SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid()) {
        return false;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidGuid, index, &interfaceData)) {
            return true;
        }
        InterfaceEntry entry(set.get(), interfaceData);
        if (visitor(entry)) {
            return true;
        }
    }
}

device::OsHandle Win32HidPort::OpenForWrite(const std::u16string& path) {
    // Overlapped, so that a write the device never takes can be given up.
    return FromHandle(CreateFileW(AsWide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
}

device::OsHandle Win32HidPort::OpenForOverlappedRead(const std::u16string& path) {
    const HANDLE handle =
        CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        // The system keeps 32 reports by default, 32 ms at the board's fastest: room for half
        // a second lets a reader held up by a busy machine lose none. A device that refuses
        // keeps its default.
        if (m_pfnSetNumInputBuffers != nullptr) {
            m_pfnSetNumInputBuffers(handle, kInputBufferReports);
        }
        std::lock_guard lock(m_readHandlesMutex);
        m_openReadHandles.insert(handle);
    }
    return FromHandle(handle);
}

std::optional<device::HidCaps> Win32HidPort::ReadCaps(device::OsHandle readHandle) {
    if (!HidLibraryLoaded()) {
        return std::nullopt;
    }
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!m_pfnGetPreparsedData(ToHandle(readHandle), &preparsed) || preparsed == nullptr) {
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

device::WriteOutcome Win32HidPort::WriteReport(device::OsHandle writeHandle,
                                               const std::uint8_t* report, std::size_t length,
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

    const HANDLE handle = ToHandle(writeHandle);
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

device::ReadOutcome Win32HidPort::ReadReport(device::OsHandle readHandle, std::uint8_t* buffer,
                                             std::size_t length) {
    const HANDLE handle = ToHandle(readHandle);
    const OwnedHandle completed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (completed.get() == nullptr) {
        return device::ReadOutcome::Failed;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = completed.get();
    {
        std::lock_guard lock(m_readHandlesMutex);
        if (!m_openReadHandles.contains(handle)) {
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

void Win32HidPort::CloseHandle(device::OsHandle handle) {
    std::lock_guard lock(m_readHandlesMutex);
    if (m_openReadHandles.erase(ToHandle(handle)) != 0) {
        CancelIoEx(ToHandle(handle), nullptr);
    }
    ::CloseHandle(ToHandle(handle));
}

std::unique_ptr<device::InterfaceWatch> Win32HidPort::WatchInterfaces(
    std::function<void()> notice) {
    if (m_pfnGetHidGuid == nullptr) {
        return nullptr;
    }
    GUID hidGuid;
    m_pfnGetHidGuid(&hidGuid);
    auto watch = std::make_unique<InterfaceNoticeWindow>(hidGuid, std::move(notice));
    if (!watch->Registered()) {
        return nullptr;
    }
    return watch;
}

std::size_t Win32HidPort::WideToAnsi(std::u16string_view text, char* out, std::size_t capacity) {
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
    const std::size_t count = std::min(converted.size(), capacity);
    std::memcpy(out, converted.data(), count);
    return count;
}

std::size_t Win32HidPort::AnsiToWide(std::string_view text, char16_t* out, std::size_t capacity) {
    if (text.empty() || capacity == 0) {
        return 0;
    }
    const int bytes = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), bytes, nullptr, 0);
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
