/*
 * Measures two ways of using a hidraw node: through hidapi, and through plain poll() and read()
 * calls. The stream readers each run a loop on their own thread that adds to an atomic counter,
 * which the caller reads from outside while the loop goes on. The round trips need no thread: each
 * opens the node, builds one command report, and has TimeEachSplit repeat the write and the wait
 * for the version reply. Both paths share the report layout and the reply test, so that they
 * differ only in the calls that reach the device.
 */
#include "peer_readers_linux.h"

#include <fcntl.h>
#include <hidapi.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "latency_figures.h"

namespace peers {

namespace {

// The board's reports: 64 bytes, unnumbered, so a write starts with report ID 0.
constexpr std::size_t kPayload = 64;
// How long a reader's wait lasts before it looks whether it should stop.
constexpr int kStopCheckMs = 100;
constexpr int kReplyTimeoutMs = 1000;

using OutputReport = unsigned char[kPayload + 1];

// Leaves byte 0 as the report ID and copies the text behind it without its terminator: "v" gives
// 0, 'v', then 63 zeros. The length is not checked, so the text must fit in kPayload bytes. Taking
// the array by reference keeps sizeof at 65.
void CommandReport(OutputReport& report, const char* text) {
    std::memset(report, 0, sizeof report);
    std::memcpy(report + 1, text, std::strlen(text));
}

// The length is tested first, so memcmp never looks past the bytes received: a 3-byte report fails
// against the 4-byte prefix.
bool IsVersionReply(const unsigned char* payload, std::size_t length) {
    const std::size_t prefix = std::strlen(kVersionReply);
    return length >= prefix && std::memcmp(payload, kVersionReply, prefix) == 0;
}

class HidapiReader : public StreamReader {
  public:
    explicit HidapiReader(hid_device* device) : m_device(device) {
        m_thread = std::thread([this] { Run(); });
    }
    ~HidapiReader() override {
        // The order matters: the thread uses the device until it ends, so it is joined before the
        // device is closed. The join can last about one kStopCheckMs, when a read has just begun.
        m_stop.store(true);
        m_thread.join();
        hid_close(m_device);
    }
    std::uint64_t Received() const override { return m_received.load(); }

  private:
    void Run() {
        unsigned char buffer[kPayload + 1];
        while (!m_stop.load()) {
            const int got = hid_read_timeout(m_device, buffer, sizeof buffer, kStopCheckMs);
            // A negative result is an error and ends the thread, leaving the count as it stands; 0
            // is a timeout and only leads back to the stop check.
            if (got < 0) {
                return;
            }
            if (got > 0) {
                // Relaxed order is enough, as the counter publishes no other data.
                m_received.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    hid_device* const m_device;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_received{0};
    std::thread m_thread;
};

class FloorReader : public StreamReader {
  public:
    explicit FloorReader(int fd) : m_fd(fd) {
        m_thread = std::thread([this] { Run(); });
    }
    ~FloorReader() override {
        m_stop.store(true);
        m_thread.join();
        ::close(m_fd);
    }
    std::uint64_t Received() const override { return m_received.load(); }

  private:
    void Run() {
        unsigned char buffer[kPayload];
        while (!m_stop.load()) {
            pollfd wait{m_fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, kStopCheckMs);
            // A wait that a signal interrupts is not a failure: it falls through, reads nothing
            // and goes round again.
            if (ready < 0 && errno != EINTR) {
                return;
            }
            if (ready > 0 && ::read(m_fd, buffer, sizeof buffer) > 0) {
                m_received.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    const int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_received{0};
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<StreamReader> StartHidapiReader(const std::string& node) {
    hid_device* device = hid_open_path(node.c_str());
    // The reader takes over the open device and closes it in its destructor.
    return device == nullptr ? nullptr : std::make_unique<HidapiReader>(device);
}

std::unique_ptr<StreamReader> StartFloorReader(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<FloorReader>(fd);
}

SplitTimes HidapiRoundTrips(const std::string& node, int count) {
    hid_device* device = hid_open_path(node.c_str());
    if (device == nullptr) {
        return {};
    }
    OutputReport command;
    CommandReport(command, "v");
    auto micros = TimeEachSplit(count, [&](auto written) {
        if (hid_write(device, command, sizeof command) != static_cast<int>(sizeof command)) {
            return false;
        }
        // Marks the split once the whole report is accepted, so the mark covers the write alone.
        written();
        unsigned char reply[kPayload + 1];
        // Reports that arrive ahead of the reply are dropped, and the time they take counts
        // towards the round trip.
        while (true) {
            const int got = hid_read_timeout(device, reply, sizeof reply, kReplyTimeoutMs);
            if (got <= 0) {
                return false;
            }
            if (IsVersionReply(reply, static_cast<std::size_t>(got))) {
                return true;
            }
        }
    });
    hid_close(device);
    return micros;
}

SplitTimes FloorRoundTrips(const std::string& node, int count) {
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    OutputReport command;
    CommandReport(command, "v");
    auto micros = TimeEachSplit(count, [&](auto written) {
        if (::write(fd, command, sizeof command) != static_cast<ssize_t>(sizeof command)) {
            return false;
        }
        written();
        unsigned char reply[kPayload];
        while (true) {
            pollfd wait{fd, POLLIN, 0};
            // Timeout and error both end the run, and with it the series, so the caller gets empty
            // times.
            if (::poll(&wait, 1, kReplyTimeoutMs) <= 0) {
                return false;
            }
            const ssize_t got = ::read(fd, reply, sizeof reply);
            if (got <= 0) {
                return false;
            }
            if (IsVersionReply(reply, static_cast<std::size_t>(got))) {
                return true;
            }
        }
    });
    ::close(fd);
    return micros;
}

}  // namespace peers
