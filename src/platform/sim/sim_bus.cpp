/*
 * Simulates a HID bus in memory, with its devices, handles and faults in one State. Open makes a
 * write handle and a read handle and wraps them in a Link, whose calls come back to the bus by
 * handle number. A write is recorded on the device and then passed to its behaviour, which may
 * answer through InjectInputReport; that queues the answer on the device's read handles and wakes
 * the readers. Blocked reads and writes share one condition variable and look up their handle and
 * device again after each wake. Watches are told of arrivals and removals once the bus's mutex is
 * released.
 */
#include "platform/sim/sim_bus.h"

#include "platform/sim/ascii_text_codec.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace sim {

namespace {

// One device and the faults set on it. A device that leaves stays in the map with `attached`
// cleared, so its id stays valid and its recorded reports can still be read.
struct Device {
    DeviceDescription description;
    std::shared_ptr<DeviceBehaviour> behaviour;
    bool attached = true;
    std::optional<device::OpenFailure> openFailure;
    bool idsReadFails = false;
    bool serialNumberReadFails = false;
    bool writesFail = false;
    Leaving leaving = Leaving::Never;
    bool takesReports = true;
    std::vector<Report> outputReports;
};

// One open end of a device. Each read handle has its own queue, so two links to the same device
// both get every report injected while they are open.
struct Handle {
    DeviceId device;
    bool forReading;
    std::deque<Report> pendingInput;
    // Once set it stays set; only a newly opened handle reads again.
    bool readsFail = false;
};

// A copy of what an enumeration shows of a device, made under the bus's lock. The visitor can
// therefore read it without a lock, and still can if the device is detached meanwhile.
class Entry : public device::HidInterfaceEntry {
  public:
    explicit Entry(const Device& device)
        : description_(device.description),
          idsReadFails_(device.idsReadFails),
          serialNumberReadFails_(device.serialNumberReadFails) {}
    std::optional<device::HidIds> ReadIds() override {
        return idsReadFails_ ? std::nullopt : std::optional(description_.ids);
    }
    std::optional<std::u16string> ReadDevicePath() override { return description_.path; }
    std::optional<std::u16string> ReadSerialNumber() override {
        return serialNumberReadFails_ ? std::nullopt : std::optional(description_.serialNumber);
    }
    std::optional<std::u16string> ReadLocation() override { return description_.location; }

  private:
    DeviceDescription description_;
    bool idsReadFails_;
    bool serialNumberReadFails_;
};

}  // namespace

struct SimBus::State {
    // Guards the devices, handles, counters and switches below. LeavesAt and AttachedDevice expect
    // the caller to hold it, while Open takes it itself.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<DeviceId, Device> devices;
    DeviceId nextDevice = 1;
    std::map<HandleId, Handle> handles;
    HandleId nextHandle = 0x100;
    bool enumerationFails = false;
    bool hidLibraryLoaded = true;
    bool noticesAvailable = true;
    int enumerations = 0;

    // Notices are given under their own lock, so that a watch that ends waits for a notice
    // under way, and never under the bus's lock, so that a notice may use the bus.
    std::mutex watchesMutex;
    // Points at the notices inside the live Watch objects; each Watch adds its own and removes it
    // before it is destroyed.
    std::vector<const std::function<void()>*> watches;

    // Takes the device off the bus if it is to leave at `moment`; true when it left.
    bool LeavesAt(Device& device, Leaving moment) {
        if (device.leaving != moment) {
            return false;
        }
        // Cleared so that one SetLeaving causes one leave.
        device.leaving = Leaving::Never;
        device.attached = false;
        // Reads under way on its handles end.
        changed.notify_all();
        // The caller still has to call NotifyWatches, after releasing the mutex.
        return true;
    }

    // Null both for an unknown id and for a device that has left. The caller keeps the mutex for
    // as long as it uses the pointer.
    Device* AttachedDevice(DeviceId id) {
        const auto found = devices.find(id);
        return found != devices.end() && found->second.attached ? &found->second : nullptr;
    }

    // Sets `left` when the device left the bus right after this open.
    HandleId Open(const std::u16string& path, bool forReading, bool& left, device::OpenError* why) {
        std::lock_guard lock(mutex);
        // The first attached device with this path settles the result, even by failing. Detached
        // ones are passed over, so a board attached again under its old path opens as the new
        // device.
        for (auto& [id, device] : devices) {
            if (device.attached && device.description.path == path) {
                if (device.openFailure) {
                    Explain(why, *device.openFailure);
                    return kNoHandle;
                }
                const HandleId handle = nextHandle++;
                handles.emplace(handle, Handle{id, forReading, {}});
                // The handle exists before the device leaves, so this open still succeeds. In
                // SimBus::Open that is the write handle; the read handle then fails with Gone,
                // unless another attached device has the same path.
                left = LeavesAt(device, Leaving::BetweenOpens);
                return handle;
            }
        }
        Explain(why, device::OpenFailure::Gone);
        return kNoHandle;
    }

    static void Explain(device::OpenError* why, device::OpenFailure reason) {
        if (why != nullptr) {
            *why = {reason, SimulatedOpenFailureMessage(reason), {}};
        }
    }
};

class SimBus::Watch : public device::InterfaceWatch {
  public:
    // Registers the address of its own `notice_`, which is why a watch can be neither copied nor
    // assigned. It also keeps a reference to the bus's state, so it must not outlive the bus.
    Watch(State& state, std::function<void()> notice) : state_(state), notice_(std::move(notice)) {
        std::lock_guard lock(state_.watchesMutex);
        state_.watches.push_back(&notice_);
    }
    ~Watch() override {
        std::lock_guard lock(state_.watchesMutex);
        std::erase(state_.watches, &notice_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

  private:
    State& state_;
    const std::function<void()> notice_;
};

SimBus::SimBus() : state_(std::make_unique<State>()) {}

// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
SimBus::~SimBus() = default;

DeviceId SimBus::Attach(DeviceDescription description, std::shared_ptr<DeviceBehaviour> behaviour) {
    std::unique_lock lock(state_->mutex);
    const DeviceId id = state_->nextDevice++;
    {
        Device& device = state_->devices[id];
        device.description = std::move(description);
        device.behaviour = std::move(behaviour);
    }
    // Released first, so that a notice can enumerate the bus and already find the new device.
    lock.unlock();
    NotifyWatches();
    return id;
}

void SimBus::Detach(DeviceId device) {
    {
        std::lock_guard lock(state_->mutex);
        const auto found = state_->devices.find(device);
        // An unknown id gives no notice, whereas detaching a device a second time does.
        if (found == state_->devices.end()) {
            return;
        }
        found->second.attached = false;
    }
    // Readers on its handles, and writers waiting for it to take reports, wake, find no attached
    // device and fail.
    state_->changed.notify_all();
    NotifyWatches();
}

void SimBus::NotifyWatches() {
    std::lock_guard lock(state_->watchesMutex);
    // Notices run on the calling thread with `watchesMutex` held. A notice may enumerate or open,
    // but must not create or end a watch, nor do anything that notifies again, such as Attach or
    // Detach.
    for (const std::function<void()>* notice : state_->watches) {
        (*notice)();
    }
}

std::unique_ptr<device::InterfaceWatch> SimBus::WatchInterfaces(std::function<void()> notice) {
    {
        // This lock ends before Watch takes `watchesMutex`. A notice that uses the bus takes the
        // two in the order watches, then bus; holding them the other way round here could deadlock
        // with it.
        std::lock_guard lock(state_->mutex);
        if (!state_->noticesAvailable) {
            return nullptr;
        }
    }
    return std::make_unique<Watch>(*state_, std::move(notice));
}

bool SimBus::IsAttached(DeviceId device) const {
    std::lock_guard lock(state_->mutex);
    return state_->AttachedDevice(device) != nullptr;
}

void SimBus::SetOpenFails(DeviceId device, bool fails, device::OpenFailure reason) {
    std::lock_guard lock(state_->mutex);
    // `at` throws std::out_of_range for an id that Attach never gave, as in the other Set methods
    // that take a device. A detached device is still found.
    state_->devices.at(device).openFailure =
        fails ? std::optional<device::OpenFailure>(reason) : std::nullopt;
}

std::u16string SimulatedOpenFailureMessage(device::OpenFailure reason) {
    switch (reason) {
        case device::OpenFailure::NotPermitted:
            return u"Access is denied.";
        case device::OpenFailure::HeldByOther:
            return u"The device is in use by another program.";
        case device::OpenFailure::Gone:
            return u"The device is not connected.";
        case device::OpenFailure::Other:
            break;
    }
    return u"The device did not open.";
}

void SimBus::SetEnumerationFails(bool fails) {
    std::lock_guard lock(state_->mutex);
    state_->enumerationFails = fails;
}

void SimBus::SetIdsReadFails(DeviceId device, bool fails) {
    std::lock_guard lock(state_->mutex);
    // Seen from the next enumeration on, since entries already made hold their own copy of the
    // flag.
    state_->devices.at(device).idsReadFails = fails;
}

void SimBus::SetSerialNumberReadFails(DeviceId device, bool fails) {
    std::lock_guard lock(state_->mutex);
    state_->devices.at(device).serialNumberReadFails = fails;
}

void SimBus::SetNoticesAvailable(bool available) {
    std::lock_guard lock(state_->mutex);
    state_->noticesAvailable = available;
}

void SimBus::SetHidLibraryLoaded(bool loaded) {
    std::lock_guard lock(state_->mutex);
    state_->hidLibraryLoaded = loaded;
}

void SimBus::SetWritesFail(DeviceId device, bool fails) {
    std::lock_guard lock(state_->mutex);
    state_->devices.at(device).writesFail = fails;
}

void SimBus::SetLeaving(DeviceId device, Leaving moment) {
    std::lock_guard lock(state_->mutex);
    state_->devices.at(device).leaving = moment;
}

void SimBus::SetTakesReports(DeviceId device, bool takes) {
    {
        std::lock_guard lock(state_->mutex);
        state_->devices.at(device).takesReports = takes;
    }
    // Wakes the writers waiting in WriteReport, which then test the flag again.
    state_->changed.notify_all();
}

void SimBus::FailReadsOnOpenHandles(DeviceId device) {
    {
        std::lock_guard lock(state_->mutex);
        for (auto& [id, handle] : state_->handles) {
            if (handle.device == device && handle.forReading) {
                handle.readsFail = true;
            }
        }
    }
    // A read under way sleeps in ReadReport and sees the flag only once woken.
    state_->changed.notify_all();
}

void SimBus::InjectInputReport(DeviceId device, const Report& report) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->AttachedDevice(device) == nullptr) {
            return;
        }
        for (auto& [id, handle] : state_->handles) {
            if (handle.device == device && handle.forReading) {
                // Each handle gets its own copy. With no read handle open the report is lost, not
                // kept for a later one.
                handle.pendingInput.push_back(report);
            }
        }
    }
    state_->changed.notify_all();
}

std::vector<Report> SimBus::OutputReports(DeviceId device) const {
    std::lock_guard lock(state_->mutex);
    return state_->devices.at(device).outputReports;
}

std::vector<std::string> SimBus::OutputTexts(DeviceId device) const {
    std::vector<std::string> texts;
    for (const Report& report : OutputReports(device)) {
        // Skips the report ID in the first byte; the minimum keeps the iterator in range for an
        // empty report. The bytes 0, 'T', 0 give "T", and a payload without a zero is taken to its
        // end.
        const auto payloadStart = report.begin() + std::min<std::size_t>(1, report.size());
        texts.emplace_back(payloadStart, std::find(payloadStart, report.end(), 0));
    }
    return texts;
}

void SimBus::ClearOutputReports(DeviceId device) {
    std::lock_guard lock(state_->mutex);
    state_->devices.at(device).outputReports.clear();
}

int SimBus::OpenHandleCount() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->handles.size());
}

int SimBus::EnumerationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->enumerations;
}

bool SimBus::HidLibraryLoaded() const {
    std::lock_guard lock(state_->mutex);
    return state_->hidLibraryLoaded;
}

bool SimBus::EnumerateInterfaces(const std::function<bool(device::HidInterfaceEntry&)>& visitor) {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(state_->mutex);
        // Counted before the failure test, so enumerations made to fail count too.
        ++state_->enumerations;
        if (state_->enumerationFails) {
            return false;
        }
        for (const auto& [id, device] : state_->devices) {
            if (device.attached) {
                entries.emplace_back(device);
            }
        }
    }
    // The visitor runs unlocked, so it may use the bus itself.
    for (Entry& entry : entries) {
        // A visitor that returns true ends the walk early. The result is true all the same,
        // because it tells whether the enumeration worked, not whether something was found.
        if (visitor(entry)) {
            break;
        }
    }
    return true;
}

SimBus::HandleId SimBus::OpenHandle(const std::u16string& path, bool forReading,
                                    device::OpenError* why) {
    bool left = false;
    const HandleId handle = state_->Open(path, forReading, left, why);
    // State::Open only reports the leave, because the notice has to wait until its lock is gone.
    if (left) {
        NotifyWatches();
    }
    return handle;
}

// The write handle and the read handle of one device.
class SimBus::Link : public device::HidLink {
  public:
    // Takes over both handles and closes them in the destructor, so the bus must outlive the link.
    Link(SimBus& bus, HandleId write, HandleId read) : bus_(bus), write_(write), read_(read) {}
    ~Link() override { Close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    std::optional<device::HidCaps> ReadCaps() override { return bus_.ReadCaps(read_); }
    device::WriteOutcome WriteReport(const std::uint8_t* report, std::size_t length,
                                     std::chrono::milliseconds timeout) override {
        return bus_.WriteReport(write_, report, length, timeout);
    }
    device::ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) override {
        return bus_.ReadReport(read_, buffer, length);
    }
    // Closing a handle the bus no longer holds does nothing, so a second Close is harmless.
    void Close() override {
        // With Leaving::OnClose the device leaves at this first close; the second then finds no
        // attached device and just removes its handle.
        bus_.CloseHandle(write_);
        bus_.CloseHandle(read_);
    }

  private:
    SimBus& bus_;
    const HandleId write_;
    const HandleId read_;
};

std::unique_ptr<device::HidLink> SimBus::Open(const std::u16string& path, device::OpenError* why) {
    const HandleId write = OpenHandle(path, false, why);
    if (write == kNoHandle) {
        return nullptr;
    }
    const HandleId read = OpenHandle(path, true, why);
    if (read == kNoHandle) {
        // Without this the write handle would stay open with no owner. `why` keeps the reason the
        // second open gave.
        CloseHandle(write);
        return nullptr;
    }
    return std::make_unique<Link>(*this, write, read);
}

std::optional<device::HidCaps> SimBus::ReadCaps(HandleId readHandle) {
    std::lock_guard lock(state_->mutex);
    const auto handle = state_->handles.find(readHandle);
    if (handle == state_->handles.end()) {
        return std::nullopt;
    }
    const Device* device = state_->AttachedDevice(handle->second.device);
    if (device == nullptr) {
        return std::nullopt;
    }
    return device::HidCaps{device->description.inputReportByteLength,
                           device->description.outputReportByteLength};
}

device::WriteOutcome SimBus::WriteReport(HandleId writeHandle, const std::uint8_t* report,
                                         std::size_t length, std::chrono::milliseconds timeout) {
    std::shared_ptr<DeviceBehaviour> behaviour;
    Report recorded(report, report + length);
    {
        std::unique_lock lock(state_->mutex);
        // Fixed once, before the loop, so that wakes for unrelated changes do not lengthen the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // Looked up on every pass, since the handle may be closed and the device may leave
            // while the mutex is released in the wait.
            const auto handle = state_->handles.find(writeHandle);
            if (handle == state_->handles.end() || handle->second.forReading) {
                return device::WriteOutcome::Failed;
            }
            Device* device = state_->AttachedDevice(handle->second.device);
            if (device == nullptr) {
                // Kept as an attempt, so that a check of what the device got sees it.
                state_->devices.at(handle->second.device).outputReports.push_back(recorded);
                return device::WriteOutcome::Failed;
            }
            // A HID device takes whole reports of its own length, with its own report ID, only.
            if (length != static_cast<std::size_t>(device->description.outputReportByteLength) ||
                recorded.empty() || recorded.front() != device->description.reportId ||
                device->writesFail) {
                // Unlike the write to a departed device above, these refusals are not recorded.
                // With the default length of 65 and report ID 0, a 64-byte write ends here, and so
                // does a 65-byte one that starts with 1.
                return device::WriteOutcome::Failed;
            }
            // Comes after the checks above, so a malformed write does not use up the leave, and
            // before `takesReports`, so a device that takes no reports leaves at once instead of
            // holding up the write.
            if (state_->LeavesAt(*device, Leaving::DuringWrite)) {
                lock.unlock();
                NotifyWatches();
                return device::WriteOutcome::Failed;
            }
            if (device->takesReports) {
                device->outputReports.push_back(recorded);
                // The shared pointer is copied so that the behaviour can be called after the mutex
                // is released.
                behaviour = device->behaviour;
                break;
            }
            // Releases the mutex while it waits, which lets SetTakesReports, Detach or CloseHandle
            // in. The bound counts only here: a device that takes reports is written to even with
            // a timeout of zero.
            if (state_->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
                return device::WriteOutcome::TimedOut;
            }
        }
    }
    // Outside the lock: the behaviour answers through InjectInputReport.
    if (behaviour) {
        behaviour->OnOutputReport(recorded);
    }
    return device::WriteOutcome::Written;
}

device::ReadOutcome SimBus::ReadReport(HandleId readHandle, std::uint8_t* buffer,
                                       std::size_t length) {
    std::unique_lock lock(state_->mutex);
    while (true) {
        const auto handle = state_->handles.find(readHandle);
        if (handle == state_->handles.end() || !handle->second.forReading) {
            return device::ReadOutcome::Failed;
        }
        const Device* device = state_->AttachedDevice(handle->second.device);
        // Tested before the queue, so reports still pending are not delivered once the device has
        // left or its reads are made to fail.
        if (device == nullptr || handle->second.readsFail ||
            length != static_cast<std::size_t>(device->description.inputReportByteLength)) {
            return device::ReadOutcome::Failed;
        }
        auto& pending = handle->second.pendingInput;
        if (!pending.empty()) {
            const Report& report = pending.front();
            // A 3-byte report read into 65 bytes is followed by 62 zeros, so nothing from an
            // earlier read stays in the buffer. A longer report is cut to the buffer.
            const std::size_t copied = std::min(length, report.size());
            std::memcpy(buffer, report.data(), copied);
            std::memset(buffer + copied, 0, length - copied);
            // Only after the copy, because `report` refers to this element.
            pending.pop_front();
            return device::ReadOutcome::Completed;
        }
        // Has no time limit: the read ends with a report, a failure, the device's leave or the
        // closing of its handle.
        state_->changed.wait(lock);
    }
}

void SimBus::CloseHandle(HandleId handle) {
    bool left = false;
    {
        std::lock_guard lock(state_->mutex);
        const auto closing = state_->handles.find(handle);
        if (closing == state_->handles.end()) {
            return;
        }
        if (Device* device = state_->AttachedDevice(closing->second.device)) {
            // Closing either handle of a link can set this off. A device already gone is skipped,
            // so it does not leave twice.
            left = state_->LeavesAt(*device, Leaving::OnClose);
        }
        state_->handles.erase(closing);
    }
    // A ReadReport blocked on this handle wakes, no longer finds it and fails; this is how a Close
    // on another thread ends a read.
    state_->changed.notify_all();
    if (left) {
        NotifyWatches();
    }
}

const device::BoardTextCodec& SimBus::TextCodec() const {
    // One codec serves all buses and lives until the program ends, so the reference outlasts any
    // bus.
    static const AsciiTextCodec codec;
    return codec;
}

}  // namespace sim
