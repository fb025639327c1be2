#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/hid_win32.h"

// A named pipe standing in for a HID device with 65-byte reports: the link opens its path twice,
// once to write and once for overlapped reads, and each opening meets one server end here.
class PipeDevice {
  public:
    static constexpr int kReportLength = 65;

    PipeDevice();
    ~PipeDevice();
    PipeDevice(const PipeDevice&) = delete;
    PipeDevice& operator=(const PipeDevice&) = delete;

    const std::u16string& path() const { return m_path; }

    // Reads the one output report that the link has written, which also tells which server end
    // serves the link's read handle. Empty when none arrived.
    std::vector<std::uint8_t> TakeOutputReport();
    // Sends one input report to the link's read handle (after TakeOutputReport).
    bool SendInputReport(const std::string& text);
    // Closes the server ends, as a device that leaves the bus.
    void Unplug();

  private:
    std::u16string m_path;
    HANDLE m_ends[2];
    HANDLE m_readSideEnd = INVALID_HANDLE_VALUE;
};

// The real HID port with the pipe's report lengths in place of a HID device's capabilities; it
// also counts the reads that started, that failed, and that failed because they were cancelled.
class PipeAsDevicePort : public win32::Win32HidPort {
  public:
    std::optional<device::HidCaps> ReadCaps(HANDLE) const override {
        return device::HidCaps{PipeDevice::kReportLength, PipeDevice::kReportLength};
    }
    std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                          device::OpenError* why = nullptr) override;
    void WaitForReadsStarted(int count);
    void WaitForFailedReads(int count);
    int CancelledReads();

  private:
    class CountingLink;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_startedReads = 0;
    int m_failedReads = 0;
    int m_cancelledReads = 0;
};
