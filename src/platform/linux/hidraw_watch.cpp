/*
 * Listens for uevents on a netlink socket and calls a notice, on a thread of its own, when one
 * concerns hidraw. WatchHidrawNodes opens and binds the socket, then hands it with an eventfd to a
 * NetlinkWatch, whose thread polls both. Messages on the socket lead to the notice; the eventfd,
 * written by the destructor, ends the thread. The notice carries no details, so its receiver has
 * to find out for itself what changed.
 */
#include "platform/linux/hidraw_watch.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/linux/file_descriptor.h"

namespace linux_hid {

namespace {

// Multicast groups of NETLINK_KOBJECT_UEVENT.
constexpr unsigned kKernelEvents = 1;
constexpr unsigned kUdevEvents = 2;
// Both message formats carry the subsystem as one zero-terminated field, never the first.
constexpr std::string_view kHidrawField{"\0SUBSYSTEM=hidraw\0", 18};

class NetlinkWatch : public device::InterfaceWatch {
  public:
    NetlinkWatch(FileDescriptor socket, FileDescriptor wake, std::function<void()> notice)
        : socket_(std::move(socket)), wake_(std::move(wake)), notice_(std::move(notice)) {}
    // The eventfd's count is never read back, so the wake is seen even when it is written before
    // the thread reaches poll(). After the join no notice can run. The notice itself must not
    // destroy the watch, since a thread cannot join itself.
    ~NetlinkWatch() override {
        if (listener_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
            listener_.join();
        }
    }
    NetlinkWatch(const NetlinkWatch&) = delete;
    NetlinkWatch& operator=(const NetlinkWatch&) = delete;

    // False when the thread cannot start.
    bool Start() {
        try {
            listener_ = std::thread([this] { Listen(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

  private:
    void Listen() {
        std::array<char, 8192> message;
        while (true) {
            pollfd waits[2] = {{socket_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            // Looked at before the socket, so that a stop wins over messages still queued.
            if (waits[1].revents != 0) {
                return;
            }
            const ssize_t got = ::recv(socket_.Get(), message.data(), message.size(), MSG_DONTWAIT);
            if (got < 0) {
                if (errno == ENOBUFS) {
                    // Messages were lost, a hidraw one perhaps among them.
                    notice_();
                } else if (errno != EAGAIN && errno != EINTR) {
                    return;
                }
                continue;
            }
            // The zeros at both ends of the field make this a whole-field match: SUBSYSTEM=hidraw
            // is found, SUBSYSTEM=hidraw2 would not be.
            if (std::string_view(message.data(), static_cast<std::size_t>(got))
                    .find(kHidrawField) != std::string_view::npos) {
                notice_();
            }
        }
    }

    const FileDescriptor socket_;
    const FileDescriptor wake_;
    const std::function<void()> notice_;
    std::thread listener_;
};

}  // namespace

std::unique_ptr<device::InterfaceWatch> WatchHidrawNodes(std::function<void()> notice) {
    FileDescriptor socket(
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT));
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC));
    if (!socket.Valid() || !wake.Valid()) {
        return nullptr;
    }
    // Where udev runs, the kernel's own notice comes before udev has set the node's permissions,
    // and an open then would be refused for nothing.
    const bool udevRuns = ::access("/run/udev/control", F_OK) == 0;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = udevRuns ? kUdevEvents : kKernelEvents;
    // Messages queue on the socket from here on, so an event that comes before the thread's first
    // poll() still reaches it.
    if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        return nullptr;
    }
    auto watch =
        std::make_unique<NetlinkWatch>(std::move(socket), std::move(wake), std::move(notice));
    if (!watch->Start()) {
        return nullptr;
    }
    return watch;
}

}  // namespace linux_hid
