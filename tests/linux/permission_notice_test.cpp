// The main dialog on the headless window system and the hidraw port, when the board's node
// exists but this user may not open it.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../app/porvik_fixture.h"
#include "app/permission_notice_dlg.h"
#include "fake_system.h"
#include "platform/linux/hidraw_port.h"
#include "unprivileged_files.h"

namespace {

namespace fs = std::filesystem;
using porvik_test::PorvikTest;

// The sysfs entry matches the board's IDs, so the search finds it and only the open of its node
// can fail.
class PermissionNoticeTest : public PorvikTest {
  protected:
    PermissionNoticeTest() {
        fake.AddNode("hidraw0", "HID_ID=0003:000004D8:0000003F\n");
        node = fake.DevicePath("hidraw0");
        // The file is filled before its mode is cleared, as an ordinary user could not open it for
        // writing afterwards.
        std::ofstream(node).put('x');
        chmod(node.c_str(), 0);
        port.emplace(fake.Sys().string(), fake.Dev().string());
        // The pointer leads into the optional, so `port` must not be emplaced again or reset while
        // the dialog runs.
        device::SetHidPort(&*port);
    }

    linux_test::FakeSystem fake;
    std::string node;
    std::optional<linux_hid::HidrawPort> port;
};

TEST_F(PermissionNoticeTest, RefusedNodeIsExplainedOnceAndTheDialogStaysUnconnected) {
    // Mode 0 does not stop root, so root's override is dropped on this thread, after the fixture
    // has made its files.
    linux_test::UnprivilegedFiles unprivileged;
    std::vector<std::u16string> notices;
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        ui.OnNextModal([&](headless::Window& notice) {
            notices.push_back(notice.Control(CPermissionNoticeDlg::kTextId).text);
            notice.PressEnter();
            EXPECT_TRUE(notice.Ended());
        });
        // Several ticks after the first refusal would bring up a second notice if the dialog
        // repeated it.
        for (int tick = 0; tick < 5; ++tick) {
            window.TimerTick();
        }
        EXPECT_FALSE(dialog.IsConnected());
        EXPECT_EQ(Text(window, IDC_STATUS), u"");
    });
    ASSERT_EQ(notices.size(), 1u);
    // Widening char by char keeps the path intact only while it is ASCII.
    const std::u16string nodePath(node.begin(), node.end());
    EXPECT_NE(notices[0].find(nodePath), std::u16string::npos);
    EXPECT_NE(notices[0].find(u"packaging/linux/70-porvik.rules"), std::u16string::npos);
    // Counts the templates too, so a notice that bypassed the handler above would show.
    EXPECT_EQ(
        std::count(ui.ModalTemplates().begin(), ui.ModalTemplates().end(), IDD_PERMISSION_NOTICE),
        1);
}

TEST_F(PermissionNoticeTest, NodeThatIsMissingIsNoMatterOfPermission) {
    // The sysfs entry stays: the board is still found, but its open fails for want of a file, not
    // of rights.
    fs::remove(node);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        window.TimerTick();
        window.TimerTick();
        EXPECT_FALSE(dialog.IsConnected());
    });
    EXPECT_EQ(
        std::count(ui.ModalTemplates().begin(), ui.ModalTemplates().end(), IDD_PERMISSION_NOTICE),
        0);
}

}  // namespace
