// The program's own dialogs on the real window system: CPorvikDlg run modally under Wine on a
// simulated bus with a board, driven by posted keys and system commands the way a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../../res/resource.h"
#include "afx/ui_port.h"
#include "app/about_dialog_template.h"
#include "app/porvik_dlg.h"
#include "app/trend_dialog_template.h"
#include "device/hid_port.h"
#include "dialog_checks.h"
#include "panel/control_ids.h"
#include "panel/control_table.h"
#include "platform/sim/board_model.h"
#include "platform/win32/ui_win32.h"

namespace {

using win32_ui_test::ExpectDialogMatchesSpec;
using win32_ui_test::WindowText;

constexpr wchar_t kMainCaption[] = L"Porvik";
constexpr wchar_t kAboutCaption[] = L"バージョン情報 Porvik";
constexpr wchar_t kTrendCaption[] = L"ADCトレンド";

// The thread's top-level windows with this caption, in the system's order.
std::vector<HWND> ThreadWindows(const wchar_t* caption) {
    // The enumeration callback is a plain function pointer and cannot capture, so the caption to
    // look for and the handles found travel together through its LPARAM. The wide caption is
    // copied unit by unit into UTF-16 to compare with what WindowText returns.
    struct Search {
        std::u16string caption;
        std::vector<HWND> found;
    } search{std::u16string(caption, caption + wcslen(caption)), {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (WindowText(window) == s->caption) {
                s->found.push_back(window);
            }
            // TRUE keeps the enumeration going after a match, so duplicates are found too; the
            // trend test relies on this to prove that a second request opened no second window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Null means that no such window exists at the moment. The script steps use this to wait both for
// a dialog to appear and for one to be gone.
HWND FindThreadWindow(const wchar_t* caption) {
    const std::vector<HWND> windows = ThreadWindows(caption);
    return windows.empty() ? nullptr : windows.front();
}

// A user at the keyboard: each step runs on a thread timer tick inside the modal loops, so
// everything posted by one step has been handled before the next one starts. A step returns
// false to be tried again on the next tick. If the script stalls, every dialog is ended.
class ScriptedUser {
  public:
    using Step = std::function<bool()>;

    // A timer without a window calls Tick from whichever message loop of this thread is
    // dispatching. Nothing runs until DoModal starts pumping, so a script is built before the
    // dialog it drives.
    explicit ScriptedUser(std::vector<Step> steps) : steps_(std::move(steps)) {
        // The timer callback gets no user data, so it finds its object through this static
        // pointer; only one ScriptedUser may exist at a time.
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 20, &ScriptedUser::Tick);
    }
    // The timer stops before the pointer is cleared, because Tick dereferences current_ without a
    // null check.
    ~ScriptedUser() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    bool Finished() const { return next_ == steps_.size(); }

  private:
    // The limit covers the whole script, not a single step: 1500 ticks of 20 ms give about 30
    // seconds. Ticks that arrive while a step is still running are not counted.
    static constexpr int kMaxTicks = 1500;

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { current_->RunNextStep(); }

    // Runs at most one step per tick. The system hands out timer messages only when no posted
    // message is waiting, which is why input posted by one step is handled before the next step
    // looks at the result.
    void RunNextStep() {
        if (running_) {
            return;  // a step's own modal loop ticks too; steps never nest
        }
        // Past the limit no step runs any more; each further tick reports the stall and ends the
        // dialogs again until the modal loops have returned.
        if (++ticks_ > kMaxTicks) {
            ADD_FAILURE() << "script stalled at step " << next_;
            EndAll();
            return;
        }
        if (next_ < steps_.size()) {
            running_ = true;
            if (steps_[next_]()) {
                ++next_;
            }
            running_ = false;
        }
    }

    // The About box comes first because its modal loop runs inside that of the main dialog. The
    // result -2 cannot be mistaken for IDCANCEL, which is 2. The trend window needs no entry,
    // since it is modeless and is destroyed with its owner.
    static void EndAll() {
        for (const wchar_t* caption : {kAboutCaption, kMainCaption}) {
            if (HWND dialog = FindThreadWindow(caption)) {
                EndDialog(dialog, -2);
            }
        }
    }

    static inline ScriptedUser* current_ = nullptr;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int ticks_ = 0;
    bool running_ = false;
    UINT_PTR timer_ = 0;
};

// Records the commands that reach the main dialog and lets a test look at it the moment its
// initialisation has returned, before any timer tick.
class DialogObserver {
  public:
    // Two hooks on this thread are needed: one sees a sent message before the window procedure
    // handles it, which suits recording commands, the other sees it after the procedure has
    // returned, which suits inspecting the initialised dialog. Neither sees posted messages as
    // they are taken from the queue.
    DialogObserver() {
        current_ = this;
        callHook_ = SetWindowsHookExW(WH_CALLWNDPROC, &DialogObserver::OnCall, nullptr,
                                      GetCurrentThreadId());
        returnHook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, &DialogObserver::OnReturn, nullptr,
                                        GetCurrentThreadId());
    }
    // Both hooks are removed before the pointer is cleared, as their callbacks use current_
    // unchecked.
    ~DialogObserver() {
        UnhookWindowsHookEx(callHook_);
        UnhookWindowsHookEx(returnHook_);
        current_ = nullptr;
    }

    std::vector<int> commands;  // ids of WM_COMMAND messages sent to the main dialog
    // Called from inside the hook, while DoModal is still creating the dialog, so it must be set
    // before DoModal. An empty function is skipped.
    std::function<void(HWND)> onInitialised;
    bool initialised = false;

  private:
    // The whole caption must match, so commands sent to the About box or the trend window are not
    // recorded.
    static bool IsMainDialog(HWND window) { return WindowText(window) == u"Porvik"; }

    static LRESULT CALLBACK OnCall(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // The structure may be read only when the code is HC_ACTION, so that test comes first. The
        // low word is the control or menu id; the notification code in the high word is dropped,
        // so a control's focus notification is recorded just like a click.
        if (code == HC_ACTION && call->message == WM_COMMAND && IsMainDialog(call->hwnd)) {
            current_->commands.push_back(LOWORD(call->wParam));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static LRESULT CALLBACK OnReturn(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_INITDIALOG && IsMainDialog(call->hwnd)) {
            current_->initialised = true;
            if (current_->onInitialised) {
                current_->onInitialised(call->hwnd);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline DialogObserver* current_ = nullptr;
    HHOOK callHook_ = nullptr;
    HHOOK returnHook_ = nullptr;
};

// Reads the entries of a combo box in list order. An error count of -1 or a count of 0 gives an
// empty vector. CB_GETLBTEXT knows no buffer size, so an entry must fit in 31 characters plus the
// terminator.
std::vector<std::u16string> ListItems(HWND list) {
    std::vector<std::u16string> items;
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        wchar_t item[32] = {};
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(item));
        items.emplace_back(item, item + wcslen(item));
    }
    return items;
}

// The keys are posted, not sent, so that they pass through the message loop, where the dialog
// manager turns Esc and Enter into commands. The last argument holds the key state: 1 is a repeat
// count of one, and 0xC0000001 adds the two top bits that mark a held key being released.
void PostKey(HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// Member order matters: the board is built on the bus, so the bus is declared before it and
// destroyed after it. The observer comes last, so its hooks are in place before a test creates a
// dialog and are removed first.
class ProgramDialogTest : public ::testing::Test {
  protected:
    ProgramDialogTest() {
        // Both ports are installed as pointers to members of this fixture, so a dialog must be
        // created after this point and be gone before the fixture is.
        afx::SetUiPort(&uiPort_);
        device::SetHidPort(&bus_);
    }

    // This runs while the members are still being initialised, so it must not touch any of them.
    // Ten minutes far exceeds the roughly 30 seconds a script may take.
    sim::BoardOptions QuietBoard() {
        sim::BoardOptions options;
        // Once in its bootloader the board stays away for the rest of the test.
        options.bootAwayTime = std::chrono::minutes(10);
        return options;
    }

    win32::Win32UiPort uiPort_;
    sim::SimBus bus_;
    sim::BoardModel board_{bus_, QuietBoard()};
    DialogObserver observer_;
};

TEST_F(ProgramDialogTest, StartsWithTheControlTableTheChannelListAndAnEmptyStatusLine) {
    // The checks run in the hook because the status line is expected to be empty only at this
    // point; the other tests wait for a connection text to appear in it later.
    observer_.onInitialised = [](HWND main) {
        // The texts of the status line and the list aside, the dialog shows the control table.
        ExpectDialogMatchesSpec(main, panel::MainDialogSpec(), {IDC_STATUS, IDC_ADC_CHANNEL});
        EXPECT_EQ(WindowText(GetDlgItem(main, IDC_STATUS)), u"");
        const auto& expectedItems = panel::MainDialogSpec().initialListItems[0].items;
        EXPECT_EQ(ListItems(GetDlgItem(main, IDC_ADC_CHANNEL)),
                  std::vector<std::u16string>(expectedItems.begin(), expectedItems.end()));
        EXPECT_EQ(SendDlgItemMessageW(main, IDC_ADC_CHANNEL, CB_GETCURSEL, 0, 0), 0)
            << "\"ADC無し\" selected";
        // Each icon at its own size: the title bar's is the icon's small image, not the large
        // one shrunk by the system.
        for (const auto& [which, size] : {std::pair{ICON_BIG, GetSystemMetrics(SM_CXICON)},
                                          std::pair{ICON_SMALL, GetSystemMetrics(SM_CXSMICON)}}) {
            const auto icon = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, which, 0));
            ICONINFO info{};
            // A failed assertion leaves only this lambda; the dialog still runs and the script
            // still closes it. GetIconInfo creates new bitmaps for the caller, hence the two
            // deletions below.
            ASSERT_TRUE(GetIconInfo(icon, &info)) << "icon " << which;
            BITMAP image{};
            GetObjectW(info.hbmColor, sizeof image, &image);
            EXPECT_EQ(image.bmWidth, size) << "icon " << which;
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
    };
    ScriptedUser user({
        [&] {
            HWND main = FindThreadWindow(kMainCaption);
            if (main == nullptr) {
                return false;
            }
            // The key goes to the focused control, as real input would, and the dialog manager
            // turns Esc into IDCANCEL.
            PostKey(GetFocus(), VK_ESCAPE);
            return true;
        },
    });
    CPorvikDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(user.Finished());
    // Without this check the test would pass with none of the checks in onInitialised run, had the
    // hook not fired.
    EXPECT_TRUE(observer_.initialised);
}

TEST_F(ProgramDialogTest, SystemMenuEndsWithTheAboutAndTrendItemsTheAboutItemOpensTheAboutBox) {
    // The steps share these handles by reference, so they are declared outside the script and stay
    // valid as long as it does.
    HWND main = nullptr;
    HWND about = nullptr;
    ScriptedUser user({
        [&] {
            main = FindThreadWindow(kMainCaption);
            return main != nullptr;
        },
        [&] {
            HMENU menu = GetSystemMenu(main, FALSE);
            // The items are addressed from the end, since the system's own entries come first.
            // With 10 entries the separator is at position 7, the About item at 8 and the trend
            // item at 9.
            const int count = GetMenuItemCount(menu);
            EXPECT_GE(count, 3);
            MENUITEMINFOW separator{};
            separator.cbSize = sizeof(separator);
            separator.fMask = MIIM_FTYPE;
            GetMenuItemInfoW(menu, static_cast<UINT>(count - 3), TRUE, &separator);
            EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);
            EXPECT_EQ(GetMenuItemID(menu, count - 2), static_cast<UINT>(IDM_ABOUTBOX));
            wchar_t text[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(count - 2), text, 64, MF_BYPOSITION);
            EXPECT_STREQ(text, L"バージョン情報 Porvik(&A)...");
            EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ADCTREND));
            GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
            EXPECT_STREQ(text, L"ADCトレンド(&T)...");
            // The low four bits of a system command are the system's own: 0x0013 is the item.
            PostMessageW(main, WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);
            return true;
        },
        [&] {
            about = FindThreadWindow(kAboutCaption);
            return about != nullptr;
        },
        [&] {
            ExpectDialogMatchesSpec(about, AboutDialogSpec());
            EXPECT_FALSE(IsWindowEnabled(main)) << "the About box is modal";
            PostKey(GetFocus(), VK_ESCAPE);
            return true;
        },
        [&] {
            // Returning false repeats the step on the next tick, so the checks below run once the
            // box has really gone.
            if (FindThreadWindow(kAboutCaption) != nullptr) {
                return false;
            }
            EXPECT_TRUE(IsWindow(main)) << "closing the About box leaves the dialog running";
            EXPECT_TRUE(IsWindowEnabled(main));
            // The About box's OK button closes it too.
            PostMessageW(main, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
            return true;
        },
        [&] {
            about = FindThreadWindow(kAboutCaption);
            if (about == nullptr) {
                return false;
            }
            // The click is posted too, so the step has returned before the box begins to close.
            PostMessageW(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
            return true;
        },
        [&] {
            if (FindThreadWindow(kAboutCaption) != nullptr) {
                return false;
            }
            PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        },
    });
    CPorvikDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "the close command ends the dialog with IDCANCEL";
    EXPECT_TRUE(user.Finished());
}

// A second board brings the board menu into the real system menu. A user at the keyboard opens
// the system menu, then the board menu, and chooses the second board: it is connected and
// greeted, and the check moves to it. The board menu goes with the second board.
TEST_F(ProgramDialogTest, TheBoardMenuOfTheSystemMenuConnectsTheBoardChosenWithTheKeyboard) {
    sim::BoardOptions secondOptions = QuietBoard();
    secondOptions.description.path = u"\\\\?\\hid#vid_04d8&pid_003f#8&2b3c4d5e&0&0000#{4d1e55b2}";
    secondOptions.description.serialNumber = u"SIM-0002";
    // The optional lets a script step destroy the board while the dialog is running, which stands
    // for unplugging it. Its id is copied beforehand for the bus queries.
    std::optional<sim::BoardModel> second(std::in_place, bus_, secondOptions);
    const sim::DeviceId secondId = second->Id();

    HWND main = nullptr;
    // The system menu's board menu, or null.
    const auto boardMenu = [&]() -> HMENU {
        HMENU menu = GetSystemMenu(main, FALSE);
        const int last = GetMenuItemCount(menu) - 1;
        wchar_t text[32] = {};
        GetMenuStringW(menu, static_cast<UINT>(last), text, 32, MF_BYPOSITION);
        return std::wstring(text) == L"ボード(&B)" ? GetSubMenu(menu, last) : nullptr;
    };
    // The position must exist: for a missing one GetMenuState returns all bits set, which would
    // read as checked.
    const auto checked = [](HMENU menu, int position) {
        return (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_CHECKED) != 0;
    };
    ScriptedUser user({
        [&] {
            main = FindThreadWindow(kMainCaption);
            return main != nullptr && boardMenu() != nullptr;
        },
        [&] {
            HMENU boards = boardMenu();
            EXPECT_EQ(GetMenuItemCount(boards), 2);
            // The ids are 0x10 apart because the low four bits of a system command are not the
            // program's to use: position 0 has IDM_BOARD_FIRST and position 1 has IDM_BOARD_FIRST
            // + 0x10.
            for (const auto& [position, serial] : {std::pair{0, L"SIM-0001"}, {1, L"SIM-0002"}}) {
                wchar_t text[32] = {};
                GetMenuStringW(boards, static_cast<UINT>(position), text, 32, MF_BYPOSITION);
                EXPECT_STREQ(text, serial);
                EXPECT_EQ(GetMenuItemID(boards, position),
                          static_cast<UINT>(IDM_BOARD_FIRST + 0x10 * position));
            }
            EXPECT_TRUE(checked(boards, 0));
            EXPECT_FALSE(checked(boards, 1));
            // Emptying the first board's record here means that anything found in it later was
            // sent after the choice was made.
            bus_.ClearOutputReports(board_.Id());
            // Alt+Space, Down (Wine opens the menu with nothing selected), B, Down, Enter.
            PostMessageW(main, WM_SYSCOMMAND, SC_KEYMENU, ' ');
            PostKey(main, VK_DOWN);
            PostMessageW(main, WM_CHAR, 'b', 1);
            PostKey(main, VK_DOWN);
            PostKey(main, VK_RETURN);
            return true;
        },
        // Once its greeting has begun, a click of the port input button as a marker: the
        // greeting reaches the board once, and nothing more before the marker.
        [&] {
            if (bus_.OutputTexts(secondId).empty()) {
                return false;
            }
            // The command is sent in the form a real button click has, with the notification code
            // in the high word and the button's handle as the last argument.
            SendMessageW(main, WM_COMMAND, MAKEWPARAM(IDC_PORT_IN, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(main, IDC_PORT_IN)));
            return true;
        },
        [&] {
            const std::vector<std::string> sent = bus_.OutputTexts(secondId);
            return std::find(sent.begin(), sent.end(), "g") != sent.end();
        },
        [&] {
            // The exact comparison catches a repeated greeting: sent twice before the marker, it
            // would give v, i, v, i, g.
            EXPECT_EQ(bus_.OutputTexts(secondId), (std::vector<std::string>{"v", "i", "g"}));
            EXPECT_TRUE(bus_.OutputTexts(board_.Id()).empty());
            EXPECT_EQ(WindowText(GetDlgItem(main, IDC_STATUS)), u"VID:0x04D8 / PID:0x003F");
            HMENU boards = boardMenu();
            EXPECT_FALSE(checked(boards, 0));
            EXPECT_TRUE(checked(boards, 1));
            second.reset();
            return true;
        },
        [&] { return boardMenu() == nullptr; },
        [&] {
            HMENU menu = GetSystemMenu(main, FALSE);
            // With the board menu gone, the trend item is the last entry again.
            EXPECT_EQ(GetMenuItemID(menu, GetMenuItemCount(menu) - 1),
                      static_cast<UINT>(IDM_ADCTREND));
            PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        },
    });
    CPorvikDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(user.Finished());
}

TEST_F(ProgramDialogTest, TrendItemOpensOneModelessWindowBesideTheDialogOwnedByIt) {
    HWND main = nullptr;
    HWND trend = nullptr;
    ScriptedUser user({
        [&] {
            main = FindThreadWindow(kMainCaption);
            if (main != nullptr) {
                PostMessageW(main, WM_SYSCOMMAND, IDM_ADCTREND | 0x3, 0);
            }
            return main != nullptr;
        },
        [&] {
            trend = FindThreadWindow(kTrendCaption);
            if (trend == nullptr) {
                return false;
            }
            // The record status is left out of the comparison with the template.
            ExpectDialogMatchesSpec(trend, TrendDialogSpec(), {IDC_TREND_RECORD_STATUS});
            EXPECT_EQ(GetWindow(trend, GW_OWNER), main);
            EXPECT_TRUE(IsWindowVisible(trend));
            EXPECT_TRUE(IsWindowEnabled(main)) << "the trend window is modeless";
            RECT mainFrame{};
            RECT trendFrame{};
            GetWindowRect(main, &mainFrame);
            GetWindowRect(trend, &trendFrame);
            // Eight pixels of overlap are tolerated: if the dialog's right edge is at 500, the
            // trend window may start at 492 or further right.
            EXPECT_GE(trendFrame.left, mainFrame.right - 8) << "beside the dialog";
            PostMessageW(main, WM_SYSCOMMAND, IDM_ADCTREND, 0);
            return true;
        },
        [&] {
            EXPECT_EQ(ThreadWindows(kTrendCaption).size(), 1u) << "one trend window only";
            // The same handle shows that the second request kept the existing window instead of
            // replacing it with a new one.
            EXPECT_EQ(FindThreadWindow(kTrendCaption), trend);
            // Esc reaches the modeless window's dialog manager and closes it.
            PostKey(GetDlgItem(trend, IDC_TREND_PAUSE), VK_ESCAPE);
            return true;
        },
        [&] {
            if (FindThreadWindow(kTrendCaption) != nullptr) {
                return false;
            }
            EXPECT_TRUE(IsWindow(main)) << "closing the trend window leaves the dialog running";
            PostMessageW(main, WM_SYSCOMMAND, IDM_ADCTREND, 0);
            return true;
        },
        [&] {
            trend = FindThreadWindow(kTrendCaption);
            if (trend == nullptr) {
                return false;
            }
            // The close box of the trend window closes it too.
            PostMessageW(trend, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        },
        [&] {
            if (FindThreadWindow(kTrendCaption) != nullptr) {
                return false;
            }
            // The third window is left open on purpose, so that closing the main dialog has to
            // take it along.
            PostMessageW(main, WM_SYSCOMMAND, IDM_ADCTREND, 0);
            return true;
        },
        [&] {
            // The handle is fetched again after each reopening, so the check after DoModal is
            // about the last window and not one closed earlier.
            trend = FindThreadWindow(kTrendCaption);
            if (trend == nullptr) {
                return false;
            }
            PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        },
    });
    CPorvikDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(user.Finished());
    EXPECT_FALSE(IsWindow(trend)) << "the trend window goes with the dialog";
}

TEST_F(ProgramDialogTest, EnterClicksBootloaderOrTheFocusedButtonAndEscEnds) {
    // Pairs a control that gets the focus with the command Enter must then produce. In the cases
    // below a focused button gives its own id, the log box gives none, and the other controls give
    // IDOK.
    struct EnterCase {
        int focus;
        int expectedCommand;  // 0: Enter reaches no command
    };
    const EnterCase cases[] = {
        {IDC_ADC_VALUE, IDOK},      {IDC_RB4, IDOK},
        {IDC_ADC_CHANNEL, IDOK},    {IDC_LOG, 0},  // the log box keeps Enter
        {IDC_PORT_IN, IDC_PORT_IN},
    };

    HWND main = nullptr;
    std::vector<ScriptedUser::Step> steps = {
        [&] {
            main = FindThreadWindow(kMainCaption);
            // Wait for the connection, so that "Bootloader" really reaches the board.
            return main != nullptr && WindowText(GetDlgItem(main, IDC_STATUS)).starts_with(u"VID:");
        },
    };
    for (const EnterCase& enter : cases) {
        // Each case takes two steps, one to press Enter and one to check, so that the posted key
        // is handled in between. The case is copied into both, as they run long after this loop
        // has ended.
        steps.push_back([&, enter] {
            // This message moves the focus through the dialog manager, which also updates the
            // default button; SetFocus alone would not, and Enter depends on it.
            SendMessageW(main, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(GetDlgItem(main, enter.focus)), TRUE);
            // Cleared after the focus change, because the controls may report gaining or losing
            // the focus through WM_COMMAND, and those entries would be mistaken for the effect of
            // Enter.
            observer_.commands.clear();
            PostKey(GetFocus(), VK_RETURN);
            return true;
        });
        steps.push_back([&, enter] {
            SCOPED_TRACE("Enter with the focus on control " + std::to_string(enter.focus));
            EXPECT_TRUE(IsWindow(main)) << "Enter never ends the dialog";
            const bool sawExpected = std::find(observer_.commands.begin(), observer_.commands.end(),
                                               enter.expectedCommand) != observer_.commands.end();
            // Both checks apply to the port input button: its own id must be there and IDOK must
            // not. For the log box only the second applies, and for the IDOK cases only the first.
            if (enter.expectedCommand != 0) {
                EXPECT_TRUE(sawExpected);
            }
            if (enter.expectedCommand != IDOK) {
                EXPECT_EQ(std::count(observer_.commands.begin(), observer_.commands.end(), IDOK),
                          0);
            }
            return true;
        });
    }
    steps.push_back([&] {
        SendMessageW(main, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(main, IDC_RB5)),
                     TRUE);
        PostKey(GetFocus(), VK_ESCAPE);
        return true;
    });

    const sim::DeviceId boardId = board_.Id();
    ScriptedUser user(std::move(steps));
    CPorvikDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(user.Finished());

    // The first Enter case already sends the board to its bootloader, where it stays away, so the
    // later cases are judged by the recorded commands and this only asks that "Boot" was sent at
    // least once.
    const std::vector<std::string> sent = bus_.OutputTexts(boardId);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "Boot"), sent.end())
        << "Enter ran the bootloader command";
}

}  // namespace
