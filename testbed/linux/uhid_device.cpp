/*
 * Plays a HID device to the kernel by exchanging uhid_event records over one /dev/uhid descriptor.
 * Create, Destroy and Input write events from the caller's thread, while ReadEvents runs on its
 * own thread and passes output reports to the handler. SET_REPORT requests go through TakeRequest,
 * which either answers them at once or queues them for AnswerHeldRequests. The queue and the open
 * and close counts share stateMutex_, and stateChanged_ wakes the methods that wait for them.
 * Nodes are found by polling sysfs for the identity's uniq text.
 */
#include "uhid_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace testbed {

namespace {

// Copies at most capacity - 1 bytes and writes no terminator, so the target must be zeroed
// beforehand, as Create does with event{}. A 70-character text in a 64-byte field keeps its first
// 63 characters.
void CopyText(std::uint8_t* target, std::size_t capacity, const std::string& text) {
    std::memcpy(target, text.data(), std::min(text.size(), capacity - 1));
}

// The hidraw node whose device reports HID_UNIQ=<uniq>, or "".
std::string FindNode(const std::string& uniq) {
    std::error_code error;
    for (std::filesystem::directory_iterator item("/sys/class/hidraw", error), end;
         !error && item != end; item.increment(error)) {
        std::ifstream uevent(item->path() / "device" / "uevent");
        std::string line;
        while (std::getline(uevent, line)) {
            // The whole line must match, so a uniq of "A1" does not find a device with "A10".
            if (line == "HID_UNIQ=" + uniq) {
                const std::string node = "/dev/" + item->path().filename().string();
                // The sysfs entry can be there before its /dev file. Returning "" then makes
                // WaitForNode look again, so that its caller never gets a path it cannot open yet.
                return std::filesystem::exists(node) ? node : std::string();
            }
        }
    }
    return {};
}

}  // namespace

UhidDevice::UhidDevice(UhidIdentity identity, OutputHandler onOutput)
    : identity_(std::move(identity)), onOutput_(std::move(onOutput)) {
    fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    // Without both descriptors no thread starts: the reader would have nothing to read, or no way
    // to be woken for the join in the destructor.
    if (fd_ >= 0 && wakeFd_ >= 0) {
        reader_ = std::thread([this] { ReadEvents(); });
    }
}

UhidDevice::~UhidDevice() {
    // The reader sleeps in poll without a timeout, so it is woken through wakeFd_ and joined
    // first. Closing the descriptors before the join would pull them away from under its poll and
    // read.
    if (reader_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        reader_.join();
    }
    // Closing /dev/uhid destroys a device that is still there.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

bool UhidDevice::Write(const void* event, std::size_t size) {
    // The reader thread replies to requests while other threads send input, so writes take turns.
    // A partly written event counts as a failure.
    std::lock_guard lock(writeMutex_);
    return fd_ >= 0 && ::write(fd_, event, size) == static_cast<ssize_t>(size);
}

UhidIdentity UhidDevice::Identity() const {
    std::lock_guard lock(identityMutex_);
    return identity_;
}

void UhidDevice::SetUniq(std::string uniq) {
    std::lock_guard lock(identityMutex_);
    identity_.uniq = std::move(uniq);
}

bool UhidDevice::Create() {
    // Works on a copy, so a SetUniq running at the same time cannot change the texts halfway
    // through.
    const UhidIdentity identity = Identity();
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& request = event.u.create2;
    CopyText(request.name, sizeof request.name, identity.name);
    CopyText(request.uniq, sizeof request.uniq, identity.uniq);
    CopyText(request.phys, sizeof request.phys, identity.phys);
    request.rd_size = static_cast<std::uint16_t>(identity.descriptor.size());
    request.bus = 0x03;  // BUS_USB
    request.vendor = identity.vendor;
    request.product = identity.product;
    std::copy(identity.descriptor.begin(), identity.descriptor.end(), request.rd_data);
    return Write(&event, sizeof event);
}

bool UhidDevice::Destroy() {
    uhid_event event{};
    event.type = UHID_DESTROY;
    return Write(&event, sizeof event);
}

bool UhidDevice::Input(std::span<const std::uint8_t> report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    // A report longer than the event's data array is cut to fit, not refused.
    const std::size_t size = std::min(report.size(), sizeof event.u.input2.data);
    event.u.input2.size = static_cast<std::uint16_t>(size);
    std::copy_n(report.begin(), size, event.u.input2.data);
    return Write(&event, sizeof event);
}

std::string UhidDevice::WaitForNode(std::chrono::milliseconds timeout) const {
    // The kernel adds the device from a work queue, a moment after UHID_CREATE2 returns.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Looks before it checks the time, so a timeout of 0 still gives one look. The uniq is
        // read anew each round: after SetUniq this searches for the new text, even if the device
        // was created with the old one.
        std::string node = FindNode(Identity().uniq);
        if (!node.empty() || std::chrono::steady_clock::now() >= deadline) {
            return node;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool UhidDevice::WaitForNodeGone(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!FindNode(identity_.uniq).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Affects only requests that arrive from now on. Turning it off leaves those already queued
// waiting for AnswerHeldRequests, which in turn does not end the holding.
void UhidDevice::HoldRequests(bool hold) {
    std::lock_guard lock(stateMutex_);
    holdingRequests_ = hold;
}

bool UhidDevice::WaitForHeldRequest(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(stateMutex_);
    return stateChanged_.wait_for(lock, timeout, [&] { return !heldRequests_.empty(); });
}

void UhidDevice::AnswerHeldRequests() {
    std::vector<uhid_set_report_req> held;
    {
        std::lock_guard lock(stateMutex_);
        // Takes the whole queue under the lock and answers outside it, so the handler may call
        // methods that lock stateMutex_, and the reader can queue new requests meanwhile.
        held.swap(heldRequests_);
    }
    for (const auto& request : held) {
        Answer(request);
    }
}

bool UhidDevice::WaitUntilClosed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(stateMutex_);
    // The counts are never reset. With 2 opens and 1 close this waits; at 2 and 2 it returns true,
    // also when that happened before the call.
    return stateChanged_.wait_for(lock, timeout, [&] { return opens_ > 0 && closes_ == opens_; });
}

void UhidDevice::TakeRequest(const uhid_set_report_req& request) {
    {
        std::lock_guard lock(stateMutex_);
        if (holdingRequests_) {
            heldRequests_.push_back(request);
            stateChanged_.notify_all();
            return;
        }
    }
    Answer(request);
}

bool UhidDevice::Answer(const uhid_set_report_req& request) {
    // The handler runs before the reply, so it has seen the report by the time the kernel lets the
    // host's write go on. For held requests it runs on the thread that called AnswerHeldRequests,
    // otherwise on the reader's.
    if (request.rtype == UHID_OUTPUT_REPORT && onOutput_) {
        onOutput_(std::span<const std::uint8_t>(request.data, request.size));
    }
    uhid_event reply{};
    reply.type = UHID_SET_REPORT_REPLY;
    reply.u.set_report_reply.id = request.id;
    reply.u.set_report_reply.err = 0;
    return Write(&reply, sizeof reply);
}

void UhidDevice::ReadEvents() {
    uhid_event event;
    while (true) {
        pollfd waits[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // The wake counter is never read back, so it stays readable, and the reader ends even if
        // it was busy with an event when the destructor wrote to it.
        if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0) {
            return;
        }
        const ssize_t got = ::read(fd_, &event, sizeof event);
        if (got < 0 && errno != EINTR) {
            return;
        }
        if (got <= 0) {
            continue;
        }
        switch (event.type) {
            case UHID_OUTPUT:
                if (event.u.output.rtype == UHID_OUTPUT_REPORT && onOutput_) {
                    onOutput_(
                        std::span<const std::uint8_t>(event.u.output.data, event.u.output.size));
                }
                break;
            case UHID_SET_REPORT:
                TakeRequest(event.u.set_report);
                break;
            case UHID_OPEN:
            case UHID_CLOSE: {
                std::lock_guard lock(stateMutex_);
                // Both cases share this line; the event type picks the counter to raise.
                ++(event.type == UHID_OPEN ? opens_ : closes_);
                stateChanged_.notify_all();
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace testbed
