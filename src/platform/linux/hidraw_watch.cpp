#include "platform/linux/hidraw_watch.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <thread>

namespace linux_hid {

namespace {

// Multicast groups of NETLINK_KOBJECT_UEVENT.
constexpr unsigned kKernelEvents = 1;
constexpr unsigned kUdevEvents = 2;
// Both message formats carry the subsystem as one zero-terminated field, never the first.
constexpr std::string_view kHidrawField{"\0SUBSYSTEM=hidraw\0", 18};

class NetlinkWatch : public device::InterfaceWatch {
  public:
    NetlinkWatch(int socket, int wake, std::function<void()> notice)
        : socket_(socket), wake_(wake), notice_(std::move(notice)) {
        listener_ = std::thread([this] { Listen(); });
    }
    ~NetlinkWatch() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        listener_.join();
        ::close(socket_);
        ::close(wake_);
    }
    NetlinkWatch(const NetlinkWatch&) = delete;
    NetlinkWatch& operator=(const NetlinkWatch&) = delete;

  private:
    void Listen() {
        std::array<char, 8192> message;
        while (true) {
            pollfd waits[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (waits[1].revents != 0) {
                return;
            }
            const ssize_t got = ::recv(socket_, message.data(), message.size(), MSG_DONTWAIT);
            if (got < 0) {
                if (errno == ENOBUFS) {
                    // Messages were lost, a hidraw one perhaps among them.
                    notice_();
                } else if (errno != EAGAIN && errno != EINTR) {
                    return;
                }
                continue;
            }
            if (std::string_view(message.data(), static_cast<std::size_t>(got))
                    .find(kHidrawField) != std::string_view::npos) {
                notice_();
            }
        }
    }

    const int socket_;
    const int wake_;
    const std::function<void()> notice_;
    std::thread listener_;
};

}  // namespace

std::unique_ptr<device::InterfaceWatch> WatchHidrawNodes(std::function<void()> notice) {
    const int socket =
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (socket < 0) {
        return nullptr;
    }
    // Where udev runs, the kernel's own notice comes before udev has set the node's permissions,
    // and an open then would be refused for nothing.
    const bool udevRuns = ::access("/run/udev/control", F_OK) == 0;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = udevRuns ? kUdevEvents : kKernelEvents;
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        ::close(socket);
        if (wake >= 0) {
            ::close(wake);
        }
        return nullptr;
    }
    return std::make_unique<NetlinkWatch>(socket, wake, std::move(notice));
}

}  // namespace linux_hid
