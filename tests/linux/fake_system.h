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
    std::string DevicePath(const std::string& name) const { return (Dev() / name).string(); }

  private:
    std::filesystem::path root_;
};

}  // namespace linux_test
