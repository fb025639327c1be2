#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/hid_port.h"

namespace sim {

using Report = std::vector<std::uint8_t>;
using DeviceId = int;

struct DeviceDescription {
    device::HidIds ids;
    std::u16string path;
    int inputReportByteLength = 65;
    int outputReportByteLength = 65;
    // Non-zero for a device with numbered reports: every report carries it in its first byte.
    std::uint8_t reportId = 0;
    std::u16string serialNumber{};
    std::u16string location{};
};

// When a device leaves the bus by itself.
enum class Leaving {
    Never,
    DuringWrite,   // in the middle of its next write, which fails
    BetweenOpens,  // right after its next successful open, so that the open after it fails
    OnClose,       // when one of its handles is being closed
};

// What a simulated device does with the output reports that reach it.
class DeviceBehaviour {
  public:
    virtual ~DeviceBehaviour() = default;
    // Called on the writing thread, once per output report, after the bus has recorded it.
    virtual void OnOutputReport(const Report& report) = 0;
};

// The system's words for an open that failed for `reason`, as the simulated bus gives them.
std::u16string SimulatedOpenFailureMessage(device::OpenFailure reason);

// A HID bus in memory: the HID port of the demo and of the native tests.
class SimBus : public device::HidPort {
  public:
    SimBus();
    ~SimBus() override;

    DeviceId Attach(DeviceDescription description,
                    std::shared_ptr<DeviceBehaviour> behaviour = nullptr);
    // Pending and later reads on the device's handles fail, and so do later writes. Attach and
    // Detach tell every interface watch, as a system's arrival and removal notices do.
    void Detach(DeviceId device);
    bool IsAttached(DeviceId device) const;

    // Opens of the device fail for `reason`, with the words SimulatedOpenFailureMessage gives.
    void SetOpenFails(DeviceId device, bool fails,
                      device::OpenFailure reason = device::OpenFailure::HeldByOther);
    void SetEnumerationFails(bool fails);
    void SetIdsReadFails(DeviceId device, bool fails);
    // As of a device on its way off the bus that no longer answers for its strings.
    void SetSerialNumberReadFails(DeviceId device, bool fails);
    void SetHidLibraryLoaded(bool loaded);
    // Whether later calls of WatchInterfaces give a watch, as a system with arrival and removal
    // notices does.
    void SetNoticesAvailable(bool available);
    // Every write to the device fails, and nothing of it reaches the device.
    void SetWritesFail(DeviceId device, bool fails);
    // The device leaves the bus once, at `moment`; Leaving::Never cancels a leave not yet done.
    void SetLeaving(DeviceId device, Leaving moment);
    // A device that stays on the bus but takes no more output reports: writes wait until it
    // takes them again, it leaves, or their bound passes.
    void SetTakesReports(DeviceId device, bool takes);
    // Fails the reads on the device's handles now open, under way or later, while the device
    // stays present, as after a USB reset. Handles opened later read as before.
    void FailReadsOnOpenHandles(DeviceId device);

    // Queues one input report for every read handle now open on the device.
    void InjectInputReport(DeviceId device, const Report& report);
    // Every output report that reached the device, in order, and each written to it after it
    // left (the write failed, but a program should not have tried).
    std::vector<Report> OutputReports(DeviceId device) const;
    // The payload text of every output report, up to its first zero byte.
    std::vector<std::string> OutputTexts(DeviceId device) const;
    void ClearOutputReports(DeviceId device);
    int OpenHandleCount() const;
    // How many enumerations of the present interfaces have been made.
    int EnumerationCount() const;

    // device::HidPort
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
    std::unique_ptr<device::InterfaceWatch> WatchInterfaces(std::function<void()> notice) override;
    std::size_t WideToAnsi(std::u16string_view text, char* out, std::size_t capacity) override;
    std::size_t AnsiToWide(std::string_view text, char16_t* out, std::size_t capacity) override;

  private:
    class Watch;
    void NotifyWatches();
    device::OsHandle Open(const std::u16string& path, bool forReading, device::OpenError* why);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace sim
