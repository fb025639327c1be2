/*
 * Builds a USB gadget with one HID function as a folder tree in configfs, and attaches it to a
 * device controller by writing that controller's name to the UDC attribute. The constructor makes
 * the tree and sets usable_ only if each required step worked; Bind and Unbind do nothing without
 * it. Once bound, the gadget has two ends: DeviceFile names the device side's file, and Node finds
 * the host side's hidraw node by the bus it sits on. The destructor unbinds and takes the tree
 * down in reverse order.
 */
#include "usb_gadget.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace testbed {

namespace {

namespace fs = std::filesystem;

constexpr const char* kGadgets = "/sys/kernel/config/usb_gadget/";
// Relative to the gadget's root, like the configuration below; Path puts the root in front.
constexpr const char* kFunction = "functions/hid.usb0";
constexpr const char* kConfiguration = "configs/c.1";

// "dummy_udc.1" -> "usb-dummy_hcd.1-": the start of HID_PHYS of a device on its bus.
std::string PhysPrefix(const std::string& udc) {
    std::string hcd = udc;
    if (const auto at = hcd.find("_udc."); at != std::string::npos) {
        hcd.replace(at, 5, "_hcd.");
    }
    // The closing dash keeps bus 1 apart from bus 10: "usb-dummy_hcd.1-" is no prefix of
    // "usb-dummy_hcd.10-".
    return "usb-" + hcd + "-";
}

std::string NodeWithPhysPrefix(const std::string& prefix) {
    std::error_code error;
    for (fs::directory_iterator item("/sys/class/hidraw", error), end; !error && item != end;
         item.increment(error)) {
        std::ifstream uevent(item->path() / "device" / "uevent");
        std::string line;
        while (std::getline(uevent, line)) {
            // Only the start is compared, since the rest of HID_PHYS depends on the port and
            // interface. The first match wins, so this counts on one HID device per bus.
            if (line.starts_with("HID_PHYS=" + prefix)) {
                const std::string node = "/dev/" + item->path().filename().string();
                return fs::exists(node) ? node : std::string();
            }
        }
    }
    return {};
}

}  // namespace

std::vector<std::string> DummyDeviceControllers() {
    std::vector<std::string> controllers;
    std::error_code error;
    for (fs::directory_iterator item("/sys/class/udc", error), end; !error && item != end;
         item.increment(error)) {
        const std::string name = item->path().filename().string();
        if (name.starts_with("dummy_udc.")) {
            controllers.push_back(name);
        }
    }
    // Shorter names come first, which gives numeric order: "dummy_udc.2" goes before
    // "dummy_udc.10", where plain text order would swap them. UsbRack picks the controller for
    // board N by its position here.
    std::sort(controllers.begin(), controllers.end(), [](const auto& a, const auto& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return controllers;
}

// physPrefix_ is made from the member udc_, because the parameter of nearly the same name has been
// moved from by then. udc_ must therefore stay declared before physPrefix_.
UsbGadget::UsbGadget(std::string name, std::string udc, std::string serialNumber,
                     const std::vector<std::uint8_t>& reportDescriptor)
    : root_(kGadgets + name + "/"),
      udc_(std::move(udc)),
      physPrefix_(PhysPrefix(udc_)),
      serialNumber_(std::move(serialNumber)) {
    std::error_code error;
    // A tree that a run ended early left behind is taken over as it is.
    for (const char* folder : {"", "strings/0x409", kFunction, kConfiguration}) {
        // The root comes first, since the kernel fills a new gadget folder with the strings,
        // functions and configs folders that the later paths need. A folder that already exists is
        // no error.
        fs::create_directories(Path(folder), error);
        if (error) {
            return;
        }
    }
    // The descriptor is binary and may contain zero bytes. They survive because WriteAttribute
    // goes by the string's size, not by a terminator.
    const std::string descriptor(reportDescriptor.begin(), reportDescriptor.end());
    // A tree left by a run that ended early may still be bound.
    WriteAttribute("UDC", "\n");
    // The result of the UDC write above is ignored, as a fresh gadget has nothing to unbind. From
    // here on, the first attribute that fails ends the chain and leaves the gadget unusable.
    usable_ = WriteAttribute("idVendor", "0x04d8") && WriteAttribute("idProduct", "0x003f") &&
              WriteAttribute("bcdUSB", "0x0200") && WriteAttribute("bcdDevice", "0x0100") &&
              WriteAttribute("strings/0x409/manufacturer", "Porvik testbed") &&
              WriteAttribute("strings/0x409/product", "Porvik USB board") &&
              WriteAttribute("configs/c.1/MaxPower", "100") &&
              WriteAttribute(std::string(kFunction) + "/protocol", "0") &&
              WriteAttribute(std::string(kFunction) + "/subclass", "0") &&
              WriteAttribute(std::string(kFunction) + "/report_length", "64") &&
              WriteAttribute(std::string(kFunction) + "/report_desc", descriptor);
    const fs::path link = Path("configs/c.1/hid.usb0");
    // The link is what puts the function into the configuration. One left from an earlier run is
    // kept, because creating it again would fail.
    if (usable_ && !fs::is_symlink(link, error)) {
        fs::create_symlink(Path(kFunction), link, error);
        usable_ = !error;
    }
}

// The order matters: a bound gadget, a linked function or a folder with subfolders of its own
// cannot be removed. Failures are ignored, so a tree that was only partly built is cleared as far
// as it goes.
UsbGadget::~UsbGadget() {
    Unbind();
    std::error_code error;
    fs::remove(Path("configs/c.1/hid.usb0"), error);
    for (const char* folder : {kConfiguration, kFunction, "strings/0x409", ""}) {
        // configfs folders go with rmdir, never by removing what they hold.
        ::rmdir(Path(folder).c_str());
    }
}

std::string UsbGadget::Path(const std::string& relative) const {
    return root_ + relative;
}

bool UsbGadget::WriteAttribute(const std::string& relative, const std::string& value) const {
    // Opened without O_CREAT, so an attribute that the kernel does not offer gives false.
    const int fd = ::open(Path(relative).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // configfs takes an attribute in one write.
    const bool written =
        ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    return ::close(fd) == 0 && written;
}

bool UsbGadget::Bind() {
    // The serial number is written at each bind, which is why a change made while plugged in shows
    // only after the next one. UDC comes last, as writing it makes the host start reading the
    // device.
    return usable_ && WriteAttribute("strings/0x409/serialnumber", serialNumber_) &&
           WriteAttribute("UDC", udc_);
}

bool UsbGadget::Unbind() {
    return usable_ && WriteAttribute("UDC", "\n");
}

std::string UsbGadget::DeviceFile() const {
    std::ifstream numbers(Path(std::string(kFunction) + "/dev"));
    std::string majorMinor;
    numbers >> majorMinor;
    const auto colon = majorMinor.find(':');
    // The minor number names the file: "236:0" gives "/dev/hidg0". If the attribute cannot be read
    // there is no colon, and the result is "".
    return colon == std::string::npos ? std::string() : "/dev/hidg" + majorMinor.substr(colon + 1);
}

std::string UsbGadget::Node() const {
    return NodeWithPhysPrefix(physPrefix_);
}

std::string UsbGadget::WaitForNode(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        std::string node = Node();
        // The node is looked up before the clock, so a timeout of 0 asks for the present state
        // without sleeping.
        if (!node.empty() || std::chrono::steady_clock::now() >= deadline) {
            return node;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool UsbGadget::WaitForNodeGone(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Node also gives "" when /sys/class/hidraw cannot be listed, and that counts as gone here.
    while (!Node().empty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testbed
