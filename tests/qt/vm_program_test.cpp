// The Linux program's two backends together against the kernel's HID stack: CPorvikDlg on the
// Qt window system (offscreen) and the hidraw port, beside a uhid board behind a decoy, in the VM
// that testbed/linux/run-vm.sh starts.
#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

#include "../support/board_text.h"
#include "afx/ui_port.h"
#include "app/porvik_dlg.h"
#include "device/hid_port.h"
#include "panel/control_ids.h"
#include "platform/linux/hidraw_port.h"
#include "platform/qt/dialog_qt.h"
#include "platform/qt/ui_qt.h"
#include "scripted_user.h"
#include "uhid_board.h"

namespace {

namespace w = afx::win;
using qt_test::Control;
using qt_test::ScriptedUser;
using Report = std::vector<std::uint8_t>;

constexpr auto kNodeTimeout = std::chrono::seconds(5);

// An output report as hidraw hands it to the device: report ID 0, the text, zero padding.
using test_support::TextReport;

qtui::QtDialog* MainDialog() {
    return dynamic_cast<qtui::QtDialog*>(qt_test::TopDialog());
}

TEST(QtHidrawVmTest, ProgramFindsTheUhidBoardGreetsItAndAClickReachesIt) {
    testbed::UhidDevice decoy(testbed::DecoyIdentity(0x04D8, 0x0040, "qt-decoy"));
    testbed::UhidBoard board({}, "qt-board");
    ASSERT_TRUE(decoy.Usable() && board.Usable()) << "needs /dev/uhid: run it in the VM";
    ASSERT_TRUE(decoy.Create());
    ASSERT_NE(decoy.WaitForNode(kNodeTimeout), "");
    board.Plug();
    const std::string node = board.WaitForNode(kNodeTimeout);
    ASSERT_NE(node, "");
    board.Model().SetExternalInputs(sim::Port::C, 0x01, 0x01);

    qtui::QtUiPort uiPort;
    linux_hid::HidrawPort hidPort;
    afx::SetUiPort(&uiPort);
    device::SetHidPort(&hidPort);
    ScriptedUser user({
        [] {
            return MainDialog() != nullptr &&
                   MainDialog()->GetItemText(IDC_STATUS) == u"VID:0x04D8 / PID:0x003F";
        },
        [&] {
            QTest::mouseClick(Control(*MainDialog(), IDC_PORT_IN), Qt::LeftButton);
            return true;
        },
        // The greeting, then the click's port command: a second greeting would come before it.
        [&] { return board.Outputs().size() >= 3; },
        [&] {
            EXPECT_EQ(board.Outputs(),
                      (std::vector<Report>{TextReport("v"), TextReport("i"), TextReport("g")}));
            return true;
        },
        [] { return MainDialog()->GetCheck(IDC_RC0) == w::kBstChecked; },
        [] {
            QTest::keyClick(MainDialog(), Qt::Key_Escape);
            return true;
        },
    });
    {
        CPorvikDlg dialog;
        EXPECT_EQ(dialog.DoModal(), w::kIdCancel);
        EXPECT_EQ(dialog.DevicePath(), std::u16string(node.begin(), node.end()));
    }
    EXPECT_TRUE(user.Finished());
    afx::SetUiPort(nullptr);
    device::SetHidPort(nullptr);
}

}  // namespace
