#pragma once

// A sysfs class folder and a device folder under a fresh temporary folder, open to every user so
// that only a node's own mode refuses; removed with everything in it when it goes out of scope.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace linux_test {

class FakeSystem {
  public:
    FakeSystem() {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "porvik-hidraw-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::permissions(root_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(Sys());
        fs::create_directories(Dev());
    }
    ~FakeSystem() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    std::filesystem::path Sys() const { return root_ / "sys"; }
    std::filesystem::path Dev() const { return root_ / "dev"; }

    void AddNode(const std::string& name, const std::string& uevent) {
        std::filesystem::create_directories(Sys() / name / "device");
        std::ofstream(Sys() / name / "device" / "uevent") << uevent;
    }
    // A node whose HID device sits under USB device `usbPort` ("1-2.3") and its interface 0, as
    // sysfs links it: the node's "device" leads into the USB tree, where each USB device's
    // folder has a "busnum".
    void AddUsbNode(const std::string& name, const std::string& usbPort,
                    const std::string& uevent) {
        namespace fs = std::filesystem;
        fs::path folder = Sys() / "devices" / "usb1";
        WriteBusNumber(folder);
        // "1-2.3" hangs under "1-2".
        for (std::size_t dot = usbPort.find('.'); dot != std::string::npos;
             dot = usbPort.find('.', dot + 1)) {
            folder /= usbPort.substr(0, dot);
            WriteBusNumber(folder);
        }
        folder /= usbPort;
        WriteBusNumber(folder);
        const fs::path hidDevice = folder / (usbPort + ":1.0") / ("0003:04D8:003F." + name);
        fs::create_directories(hidDevice);
        std::ofstream(hidDevice / "uevent") << uevent;
        fs::create_directories(Sys() / name);
        fs::create_directory_symlink(hidDevice, Sys() / name / "device");
    }
    std::string DevicePath(const std::string& name) const { return (Dev() / name).string(); }

  private:
    static void WriteBusNumber(const std::filesystem::path& usbDevice) {
        std::filesystem::create_directories(usbDevice);
        std::ofstream(usbDevice / "busnum") << "1\n";
    }

    std::filesystem::path root_;
};

}  // namespace linux_test
