// The dialog framework on the headless window system: message-map dispatch, the base class's
// handling of OK, Cancel and default messages, data exchange in both directions, and control
// changes handed over from other threads.
#include <array>
#include <atomic>
#include <latch>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "afx/combo_box.h"
#include "afx/data_exchange.h"
#include "afx/dialog.h"
#include "platform/headless/headless_window_system.h"

namespace {

namespace w = afx::win;

constexpr int kFirstButton = 100;
// ON_CONTROL_RANGE takes both ends, so ids 200, 201 and 202 share one handler; the tests click 200
// and 202 to cover the two edges.
constexpr int kRangeFirst = 200;
constexpr int kRangeLast = 202;
// This button exists in the template but has no message-map entry, so its click falls through to
// the base class.
constexpr int kUnmappedButton = 300;
constexpr int kLabel = 400;
constexpr int kList = 500;

constexpr std::uint32_t kChild = w::kWsChild | w::kWsVisible;

constexpr std::array kControls = {
    afx::ControlSpec{kFirstButton, afx::ControlClass::Button, u"first", 0, 0, 10, 10,
                     kChild | w::kWsTabStop},
    afx::ControlSpec{kRangeFirst, afx::ControlClass::Button, u"", 0, 0, 10, 10,
                     kChild | w::kBsAutoCheckBox | w::kBsPushLike},
    afx::ControlSpec{kRangeFirst + 1, afx::ControlClass::Button, u"", 0, 0, 10, 10,
                     kChild | w::kBsAutoCheckBox | w::kBsPushLike},
    afx::ControlSpec{kRangeLast, afx::ControlClass::Button, u"", 0, 0, 10, 10,
                     kChild | w::kBsAutoCheckBox | w::kBsPushLike},
    afx::ControlSpec{kUnmappedButton, afx::ControlClass::Button, u"", 0, 0, 10, 10, kChild},
    afx::ControlSpec{kLabel, afx::ControlClass::Static, u"template text", 0, 0, 10, 10, kChild},
    afx::ControlSpec{kList, afx::ControlClass::ComboBox, u"", 0, 0, 10, 10,
                     kChild | w::kCbsDropDownList},
    afx::ControlSpec{w::kIdOk, afx::ControlClass::Button, u"OK", 0, 0, 10, 10,
                     kChild | w::kBsDefPushButton},
};
// An item's position is its selection index, so 0 to 2 are valid here, -1 means no selection and 5
// is out of range.
constexpr std::array<std::u16string_view, 3> kItems = {u"zero", u"one", u"two"};
constexpr std::array kLists = {afx::InitialListItems{kList, kItems}};

// The control and list arrays have static storage like this spec, so it can refer to them for as
// long as any dialog runs.
const afx::DialogSpec kSpec{
    .templateId = 1,
    .caption = u"test",
    .x = 0,
    .y = 0,
    .cx = 100,
    .cy = 100,
    .style = w::kWsPopup | w::kWsSysMenu,
    .exStyle = 0,
    .fontName = u"",
    .fontPointSize = 9,
    .controls = kControls,
    .initialListItems = kLists,
};

// Each handler appends a line to calls, so a test can compare the whole sequence and notice a
// missing, extra or reordered dispatch. The data members are public because scripts read and
// change them while the dialog is open.
class TestDialog : public afx::CDialogEx {
  public:
    TestDialog() : CDialogEx(kSpec) {}

    std::vector<std::string> calls;
    // Differs from the label's template text, so finding it in the control proves that the
    // exchange ran after the controls were created.
    std::u16string label = u"from member";
    int selection = 2;
    afx::CComboBox list;
    bool passSysCommandOn = true;

  protected:
    // One function serves both directions: pDX carries the direction, UpdateData(true) copies
    // controls to members and UpdateData(false) members to controls. DDX_Control is what attaches
    // list to its window.
    void DoDataExchange(afx::CDataExchange* pDX) override {
        afx::DDX_Text(pDX, kLabel, label);
        afx::DDX_Control(pDX, kList, list);
        afx::DDX_CBIndex(pDX, kList, selection);
    }
    void OnFirstClicked() { calls.push_back("first"); }
    // Mapped to the same id as OnFirstClicked but later in the map. The search stops at the first
    // match, so "second entry" must not show up in calls.
    void OnSecondEntryForFirst() { calls.push_back("second entry"); }
    void OnRangeClicked(unsigned id) { calls.push_back("range " + std::to_string(id)); }
    void OnListClosed() { calls.push_back("closeup"); }
    void OnTimer(std::uintptr_t id) { calls.push_back("timer " + std::to_string(id)); }
    // The command is recorded before it is passed on, so calls shows it whether or not the base
    // class then ends the dialog.
    void OnSysCommand(unsigned id, std::intptr_t lParam) {
        calls.push_back("syscommand " + std::to_string(id));
        if (passSysCommandOn) {
            CDialogEx::OnSysCommand(id, lParam);
        }
    }

    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(TestDialog, afx::CDialogEx)
    ON_BN_CLICKED(kFirstButton, OnFirstClicked)
    ON_BN_CLICKED(kFirstButton, OnSecondEntryForFirst)
    ON_CONTROL_RANGE(w::kBnClicked, kRangeFirst, kRangeLast, OnRangeClicked)
    ON_CBN_CLOSEUP(kList, OnListClosed)
    ON_WM_TIMER()
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()
// clang-format on

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override { afx::SetUiPort(&ui); }
    // Runs before the fixture's members are destroyed, so the global port never points at a dead
    // ui. Test dialogs are locals of the test body and are gone by then.
    void TearDown() override { afx::SetUiPort(nullptr); }

    // The script has to be queued first, because DoModal returns only when the dialog has ended.
    // The script runs inside that call, so it may capture the test's locals by reference.
    std::intptr_t Run(TestDialog& dialog, headless::WindowSystem::Script script) {
        ui.OnNextModal(std::move(script));
        return dialog.DoModal();
    }

    headless::WindowSystem ui;
};

TEST_F(DialogTest, ClicksReachTheFirstMatchingEntryAndRangesPassTheControlId) {
    TestDialog dialog;
    Run(dialog, [](headless::Window& window) {
        window.Click(kFirstButton);
        window.Click(kRangeFirst);
        window.Click(kRangeLast);
        window.ChooseListItem(kList, 1);
        window.Send(w::kWmTimer, 7, 0);
    });
    // Comparing the whole vector also shows that the first button's click gave one entry, not two,
    // although two map entries name it.
    EXPECT_EQ(dialog.calls,
              (std::vector<std::string>{"first", "range 200", "range 202", "closeup", "timer 7"}));
}

TEST_F(DialogTest, UnmappedClicksDoNothingAndOkAndCancelEndTheDialog) {
    TestDialog okDialog;
    EXPECT_EQ(Run(okDialog,
                  [](headless::Window& window) {
                      window.Click(kUnmappedButton);
                      // Checked before OK is clicked; otherwise a dialog already ended by the
                      // unmapped button could go unnoticed.
                      EXPECT_FALSE(window.Ended());
                      window.Click(w::kIdOk);
                  }),
              w::kIdOk);
    // Zero ties the result to the OK click rather than to the script running out with the dialog
    // still open.
    EXPECT_EQ(ui.DialogsEndedWithoutScript(), 0);

    TestDialog cancelDialog;
    EXPECT_EQ(Run(cancelDialog, [](headless::Window& window) { window.PressEscape(); }),
              w::kIdCancel);
}

TEST_F(DialogTest, HandlerThatCallsTheBaseGetsTheDefaultHandling) {
    TestDialog passing;
    EXPECT_EQ(Run(passing, [](headless::Window& window) { window.SystemCommand(w::kScClose); }),
              w::kIdCancel);
    EXPECT_EQ(ui.DialogsEndedWithoutScript(), 0);

    TestDialog swallowing;
    // With the base call left out, the close command stops in the handler and the dialog stays
    // open.
    swallowing.passSysCommandOn = false;
    Run(swallowing, [](headless::Window& window) {
        window.SystemCommand(w::kScClose);
        EXPECT_FALSE(window.Ended());
    });
    // 61536 is kScClose, 0xF060, written in decimal by std::to_string.
    EXPECT_EQ(swallowing.calls, (std::vector<std::string>{"syscommand 61536"}));
}

TEST_F(DialogTest, InitialisationFillsTheListsThenExchangesTowardsTheControls) {
    TestDialog dialog;
    Run(dialog, [&](headless::Window& window) {
        EXPECT_EQ(window.Control(kList).listItems,
                  (std::vector<std::u16string>{u"zero", u"one", u"two"}));
        // Needs the items to be in place first: index 2 exists only once all three are added, and
        // a list given an index it does not have keeps no selection.
        EXPECT_EQ(window.Control(kList).listSelection, 2);
        EXPECT_EQ(window.Control(kLabel).text, u"from member");
        EXPECT_TRUE(dialog.list.IsAttached());
        EXPECT_EQ(dialog.list.GetCurSel(), 2);
    });
}

TEST_F(DialogTest, ExchangeFromTheControlsReadsTextAndSelection) {
    TestDialog dialog;
    Run(dialog, [&](headless::Window& window) {
        window.SetItemText(kLabel, u"typed");
        window.SelectListItemWithKeyboard(kList, 0);
        dialog.UpdateData(true);
        EXPECT_EQ(dialog.label, u"typed");
        EXPECT_EQ(dialog.selection, 0);

        // Clears the selection, which the exchange then reports as -1 in the member rather than
        // leaving the earlier 0.
        window.ListSetCurSel(kList, -1);
        dialog.UpdateData(true);
        EXPECT_EQ(dialog.selection, -1);

        dialog.selection = 5;  // out of range: the list keeps no selection
        dialog.UpdateData(false);
        EXPECT_EQ(window.Control(kList).listSelection, -1);
    });
}

TEST_F(DialogTest, ControlOperationsWithoutAWindowAreHarmless) {
    TestDialog dialog;
    // DoModal was never called, so there is no window. Setters do nothing, and queries return
    // their neutral value: unchecked, kCbErr or a null menu.
    dialog.SetDlgItemText(kLabel, u"x");
    dialog.CheckDlgButton(kRangeFirst, w::kBstChecked);
    EXPECT_EQ(dialog.IsDlgButtonChecked(kRangeFirst), w::kBstUnchecked);
    EXPECT_EQ(dialog.ListGetCurSel(kList), w::kCbErr);
    EXPECT_EQ(dialog.GetSystemMenu(false), nullptr);
    dialog.PostDlgItemText(kLabel, u"dropped");
}

TEST_F(DialogTest, CreationFailureReturnsMinusOne) {
    ui.SetCreationFails(true);
    TestDialog dialog;
    // -1 differs from both kIdOk and kIdCancel, so a caller can tell a dialog that never opened
    // from one the user closed. No script is queued, as none would run.
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST_F(DialogTest, ChangesFromAnotherThreadWaitForThePumpAndKeepOnlyTheNewestPerControl) {
    TestDialog dialog;
    Run(dialog, [&](headless::Window& window) {
        std::thread poster([&] {
            dialog.PostDlgItemText(kLabel, u"older");
            // Posted between the two label changes: replacing "older" by "newer" must not lose a
            // change waiting for another control.
            dialog.PostCheckDlgButton(kRangeFirst, w::kBstChecked);
            dialog.PostDlgItemText(kLabel, u"newer");
        });
        // After the join all three posts are complete, so the unchanged label below shows that
        // they wait for the pump, not that the thread was slow.
        poster.join();
        EXPECT_EQ(window.Control(kLabel).text, u"from member");  // nothing applied mid-handler
        window.PumpDeferredWork();
        EXPECT_EQ(window.Control(kLabel).text, u"newer");
        EXPECT_EQ(window.Control(kRangeFirst).check, w::kBstChecked);
    });
}

TEST_F(DialogTest, PostingNeverWaitsForABusyUiThread) {
    TestDialog dialog;
    Run(dialog, [&](headless::Window& window) {
        std::latch posted(1);
        std::thread poster([&] {
            // The UI thread is blocked on the latch throughout, so a post that waited for it would
            // deadlock the test. The last i is 9999 and 9999 % 10 is 9, hence "text 9" after one
            // pump.
            for (int i = 0; i < 10000; ++i) {
                dialog.PostDlgItemText(kLabel, u"text " + std::u16string(1, u'0' + i % 10));
            }
            posted.count_down();
        });
        posted.wait();  // the UI thread pumps nothing until every change has been posted
        poster.join();
        window.PumpDeferredWork();
        EXPECT_EQ(window.Control(kLabel).text, u"text 9");
    });
}

TEST_F(DialogTest, ChangesPostedWhileTheDialogClosesAreDropped) {
    std::atomic<bool> stop = false;
    {
        // The poster uses this dialog by reference, so it must be joined before the block ends and
        // the dialog is destroyed.
        TestDialog dialog;
        std::thread poster([&] {
            // Keeps posting before the window exists, while it is open, as it closes and after it
            // has gone, since stop is set only once Run has returned.
            while (!stop) {
                dialog.PostDlgItemText(kLabel, u"flood");
                dialog.PostCheckDlgButton(kRangeFirst, w::kBstChecked);
            }
        });
        Run(dialog, [](headless::Window& window) {
            // Waits until a posted change has arrived, so the poster is known to be running when
            // Escape closes the dialog. The five seconds only bound a failing run.
            EXPECT_TRUE(window.PumpUntil([&] { return window.Control(kLabel).text == u"flood"; },
                                         std::chrono::seconds(5)));
            window.PressEscape();
        });
        EXPECT_FALSE(dialog.HasWindow());
        stop = true;
        poster.join();
    }
}

}  // namespace
