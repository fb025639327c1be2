#include "platform/win32/hid_win32.h"

#include <devpropdef.h>
#include <setupapi.h>

#include <hidpi.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/win32/interface_notices_win32.h"
#include "platform/win32/open_failure_win32.h"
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

// A registry property of a device element, its UTF-16 units as delivered (zeros kept); nothing
// when it is not there or could not be read.
std::optional<std::u16string> RegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& deviceData,
                                               DWORD property) {
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &deviceData, property, nullptr, nullptr, 0, &size);
    if (size < sizeof(char16_t)) {
        return std::nullopt;
    }
    std::vector<BYTE> value(size);
    DWORD delivered = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &deviceData, property, nullptr, value.data(), size,
                                           &delivered)) {
        return std::nullopt;
    }
    return HardwareIdsFromProperty(std::span(value.data(), std::min(delivered, size)));
}

std::u16string UpToFirstZero(const std::u16string& units) {
    return units.substr(0, units.find(u'\0'));
}

// The device instance id of a device element's parent, where the system records it.
std::optional<std::u16string> ParentInstanceId(HDEVINFO set, SP_DEVINFO_DATA& deviceData) {
    // DEVPKEY_Device_Parent
    static constexpr DEVPROPKEY kParent = {
        {0x4340a6c5, 0x93fa, 0x4706, {0x97, 0x2c, 0x7b, 0x64, 0x80, 0x08, 0xa5, 0xa7}}, 8};
    DEVPROPTYPE type = 0;
    DWORD size = 0;
    SetupDiGetDevicePropertyW(set, &deviceData, &kParent, &type, nullptr, 0, &size, 0);
    if (size < sizeof(char16_t)) {
        return std::nullopt;
    }
    std::vector<BYTE> value(size);
    if (!SetupDiGetDevicePropertyW(set, &deviceData, &kParent, &type, value.data(), size, nullptr,
                                   0) ||
        type != DEVPROP_TYPE_STRING) {
        return std::nullopt;
    }
    return UpToFirstZero(*HardwareIdsFromProperty(value));
}

// Where a device is plugged in: the location information (as Device Manager shows it, e.g.
// "Port_#0002.Hub_#0003") of the device or of its nearest ancestor that has one. A HID device
// of a USB board has none of its own; its USB device, one or two levels up, has.
std::optional<std::u16string> LocationOf(HDEVINFO set, SP_DEVINFO_DATA deviceData) {
    // The HID device, a USB composite device's interface, the USB device.
    constexpr int kLevels = 3;
    std::optional<DeviceInfoSet> ancestor;
    for (int level = 0; level < kLevels; ++level) {
        if (const auto location = RegistryProperty(set, deviceData, SPDRP_LOCATION_INFORMATION)) {
            return UpToFirstZero(*location);
        }
        const std::optional<std::u16string> parent = ParentInstanceId(set, deviceData);
        if (!parent) {
            return std::nullopt;
        }
        ancestor.emplace(SetupDiCreateDeviceInfoList(nullptr, nullptr));
        set = ancestor->get();
        deviceData = SP_DEVINFO_DATA{};
        deviceData.cbSize = sizeof deviceData;
        if (!ancestor->valid() ||
            !SetupDiOpenDeviceInfoW(set, AsWide(*parent), nullptr, 0, &deviceData)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// HidD_GetSerialNumberString of the loaded hid.dll, or null.
decltype(&HidD_GetSerialNumberString) SerialNumberFunction(HMODULE hidLibrary) {
    return hidLibrary == nullptr
               ? nullptr
               : reinterpret_cast<decltype(&HidD_GetSerialNumberString)>(reinterpret_cast<void*>(
                     GetProcAddress(hidLibrary, "HidD_GetSerialNumberString")));
}

// One interface of the enumeration: its hardware-ID list comes from the device element that
// owns the interface. The set's own order pairs with nothing: Wine keeps an unplugged device
// in the set of present devices without its interface.
class InterfaceEntry : public device::HidInterfaceEntry {
  public:
    InterfaceEntry(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA& interfaceData,
                   decltype(&HidD_GetSerialNumberString) getSerialNumber)
        : m_set(set), m_interfaceData(interfaceData), m_pfnGetSerialNumber(getSerialNumber) {}

    std::optional<std::u16string> ReadHardwareIds() override {
        auto deviceData = DeviceElement();
        return deviceData ? RegistryProperty(m_set, *deviceData, SPDRP_HARDWAREID) : std::nullopt;
    }

    std::optional<std::u16string> ReadLocation() override {
        const auto deviceData = DeviceElement();
        return deviceData ? LocationOf(m_set, *deviceData) : std::nullopt;
    }

    // Asked of the device itself, through a handle that may neither read nor write, which any
    // user may open even while another program has the device open.
    std::optional<std::u16string> ReadSerialNumber() override {
        const auto path = ReadDevicePath();
        if (!path || m_pfnGetSerialNumber == nullptr) {
            return std::nullopt;
        }
        const OwnedHandle device(CreateFileW(AsWide(*path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
        if (device.get() == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        // A USB string descriptor holds at most 126 units; room for them and a terminator.
        wchar_t serial[127] = {};
        if (!m_pfnGetSerialNumber(device.get(), serial, sizeof serial - sizeof serial[0])) {
            return std::u16string();  // the device has no serial number string
        }
        return std::u16string(reinterpret_cast<const char16_t*>(serial));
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
    // The device element that owns the interface.
    std::optional<SP_DEVINFO_DATA> DeviceElement() {
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        // Without room for the path the call fails for want of a buffer, and still names the
        // device element.
        if (!SetupDiGetDeviceInterfaceDetailW(m_set, &m_interfaceData, nullptr, 0, nullptr,
                                              &deviceData) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return std::nullopt;
        }
        return deviceData;
    }

    HDEVINFO m_set;
    SP_DEVICE_INTERFACE_DATA m_interfaceData;
    decltype(&HidD_GetSerialNumberString) m_pfnGetSerialNumber;
};

// A message-only window registered for the arrival and removal notices of one interface class.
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
    const auto getSerialNumber = SerialNumberFunction(m_hidLibrary.get());
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &hidGuid, index, &interfaceData)) {
            return true;
        }
        InterfaceEntry entry(set.get(), interfaceData, getSerialNumber);
        if (visitor(entry)) {
            return true;
        }
    }
}

device::OsHandle Win32HidPort::OpenForWrite(const std::u16string& path, device::OpenError* why) {
    // Overlapped, so that a write the device never takes can be given up.
    const HANDLE handle =
        CreateFileW(AsWide(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE && why != nullptr) {
        *why = DescribeOpenFailure(GetLastError());
    }
    return FromHandle(handle);
}

device::OsHandle Win32HidPort::OpenForOverlappedRead(const std::u16string& path,
                                                     device::OpenError* why) {
    const HANDLE handle =
        CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE && why != nullptr) {
        *why = DescribeOpenFailure(GetLastError());
    }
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
    // One event for every read of a thread: ReadFile resets it. An event made and closed at each
    // read cost two more calls into the system a report (under Wine, two trips to its server).
    thread_local const OwnedHandle completed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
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
    return WatchInterfaceClass(hidGuid, std::move(notice));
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
