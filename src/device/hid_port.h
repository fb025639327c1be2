#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/board_text_codec.h"

namespace device {

// Report lengths as the device reports them, each counting the report-ID byte.
struct HidCaps {
    int inputReportByteLength = 0;
    int outputReportByteLength = 0;
};

// Who made a HID device and which product it is, as its USB descriptor says.
struct HidIds {
    int vendorId = 0;
    int productId = 0;

    friend bool operator==(const HidIds&, const HidIds&) = default;
};

// One present HID interface met during an enumeration. Each read may fail; a failed
// read yields nothing rather than a partial text.
class HidInterfaceEntry {
  public:
    virtual ~HidInterfaceEntry() = default;
    virtual std::optional<HidIds> ReadIds() = 0;
    virtual std::optional<std::u16string> ReadDevicePath() = 0;
    // The device's serial number string; empty when it has none.
    virtual std::optional<std::u16string> ReadSerialNumber() = 0;
    // Where the device is plugged in, as the system names the place (a USB port path); empty
    // when the system names none.
    virtual std::optional<std::u16string> ReadLocation() = 0;
};

// Why the system would not open a device.
enum class OpenFailure {
    NotPermitted,  // this user may not open it
    HeldByOther,   // another program holds it
    Gone,          // it is no longer there
    Other,
};

struct OpenError {
    OpenFailure reason = OpenFailure::Other;
    std::u16string systemMessage;  // the system's own words for it; may be empty
    // What the user can do about it, as a sentence; empty where there is nothing to say.
    std::u16string remedy;
};

enum class WriteOutcome {
    Written,   // the device took the whole report
    Failed,    // the handle or the device refused it, or the device went away
    TimedOut,  // the device did not take it within the bound; the write was cancelled
};

enum class ReadOutcome {
    Completed,  // one input report is in the buffer
    Failed,     // the link was closed, the device went away, or the read failed otherwise
};

// One open board, with whatever the system needs underneath to write to it and read from it.
// One thread reads and one writes; Close may come from any thread.
class HidLink {
  public:
    // Closes the link.
    virtual ~HidLink() = default;

    // The report lengths the device declares; empty when they cannot be read.
    virtual std::optional<HidCaps> ReadCaps() = 0;

    // One write of a whole output report that returns once the device has taken it, or after
    // `timeout` with the write cancelled.
    virtual WriteOutcome WriteReport(const std::uint8_t* report, std::size_t length,
                                     std::chrono::milliseconds timeout) = 0;

    // Waits, without using the CPU, until one input report of `length` bytes has arrived or
    // the read fails.
    virtual ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) = 0;

    // Ends a read under way on another thread, and fails every later read and write. It never
    // waits for a write still under way in the system.
    virtual void Close() = 0;
};

// Arrival and removal notices flow while this lives.
class InterfaceWatch {
  public:
    virtual ~InterfaceWatch() = default;
};

// Everything the device link needs from the operating system.
class HidPort {
  public:
    virtual ~HidPort() = default;

    // False when the HID library or one of its functions is missing: nothing else may then
    // go through it.
    virtual bool HidLibraryLoaded() const = 0;

    // Visits the present HID interfaces in enumeration order until the visitor returns true.
    // Returns false when the set of present devices could not be made.
    virtual bool EnumerateInterfaces(const std::function<bool(HidInterfaceEntry&)>& visitor) = 0;

    // The link to the board at `path`; null on failure, with the reason in `why` when given.
    virtual std::unique_ptr<HidLink> Open(const std::u16string& path, OpenError* why = nullptr) = 0;

    // Calls `notice` each time a HID interface arrives or leaves the system, until the returned
    // watch is destroyed; its destructor returns only once no call is under way. `notice` may
    // run on any thread and must not block. Null when the platform cannot watch.
    virtual std::unique_ptr<InterfaceWatch> WatchInterfaces(std::function<void()> notice) = 0;

    // How the text in the reports of this port's boards is encoded.
    virtual const BoardTextCodec& TextCodec() const = 0;
};

// The port that CHidDevice objects use when they are constructed; set once by the entry code.
void SetHidPort(HidPort* port);
HidPort& GetHidPort();

}  // namespace device
