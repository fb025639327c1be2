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

    // device::HidPort. A link holds a write handle and a read handle of the device, as on
    // Windows; OpenHandleCount counts both.
    bool HidLibraryLoaded() const override;
    bool EnumerateInterfaces(
        const std::function<bool(device::HidInterfaceEntry&)>& visitor) override;
    std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                          device::OpenError* why = nullptr) override;
    std::unique_ptr<device::InterfaceWatch> WatchInterfaces(std::function<void()> notice) override;
    // The bus's boards speak ASCII (see AsciiTextCodec).
    const device::BoardTextCodec& TextCodec() const override;

  private:
    class Watch;
    class Link;
    // Handles are numbered once and never reused, so a closed handle stays closed.
    using HandleId = std::intptr_t;
    static constexpr HandleId kNoHandle = -1;

    void NotifyWatches();
    HandleId OpenHandle(const std::u16string& path, bool forReading, device::OpenError* why);
    std::optional<device::HidCaps> ReadCaps(HandleId readHandle);
    device::WriteOutcome WriteReport(HandleId writeHandle, const std::uint8_t* report,
                                     std::size_t length, std::chrono::milliseconds timeout);
    device::ReadOutcome ReadReport(HandleId readHandle, std::uint8_t* buffer, std::size_t length);
    void CloseHandle(HandleId handle);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace sim
