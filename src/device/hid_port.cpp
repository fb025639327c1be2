/*
 * Holds the process-wide port in an atomic pointer without owning it, so the port must outlive its
 * users.
 */
#include "device/hid_port.h"

#include <atomic>
#include <cassert>

namespace device {

namespace {
std::atomic<HidPort*> g_port{nullptr};
}

void SetHidPort(HidPort* port) {
    g_port.store(port);
}

HidPort& GetHidPort() {
    HidPort* port = g_port.load();
    assert(port != nullptr && "SetHidPort must be called before a CHidDevice is made");
    return *port;
}

}  // namespace device
