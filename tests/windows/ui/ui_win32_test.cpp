// The Win32 window-system backend, driven through a recording sink.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "../../../res/resource.h"
#include "dialog_checks.h"
#include "panel/control_ids.h"
#include "panel/control_table.h"
#include "platform/win32/ui_win32.h"

namespace {

using win32_ui_test::WindowText;

// Records what the backend tells it and answers the messages a test chooses.
class RecordingSink : public afx::DialogSink {
  public:
    struct Answer {
        unsigned message;
        std::intptr_t result;
    };

    // The window isn't owned here. The pointer is kept until DetachWindow clears it, and HasWindow
    // tells whether the sink is between the two calls.
    void AttachWindow(afx::DialogWindow* window) override {
        window_ = window;
        ++attachCount;
        // The controls exist already: a sink may read them before WM_INITDIALOG.
        statusTextAtAttach = window->GetItemText(IDC_STATUS);
    }
    // Each message is recorded first, then shown to the hook, then looked up in the answers, so an
    // answered message is still in the record. The first matching answer wins; without one the
    // message is reported as unhandled and the backend goes on with its default handling.
    std::intptr_t OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                            bool& handled) override {
        messages.push_back(message);
        if (message == WM_INITDIALOG) {
            attachedAtInitDialog = window_ != nullptr;
        }
        if (onMessage) {
            onMessage(message, wParam, lParam);
        }
        for (const Answer& answer : answers) {
            if (answer.message == message) {
                handled = true;
                return answer.result;
            }
        }
        handled = false;
        return 0;
    }
    void OnDeferredWork() override {
        // The thread id is stored before the count goes up, so a test that has seen a count above
        // zero can rely on the id.
        deferredOnThread = GetCurrentThreadId();
        ++deferredCount;
    }
    void DetachWindow() override {
        // True only if WM_NCDESTROY was the very last message recorded before detaching. The check
        // for an empty record guards back().
        detachedAfterNcDestroy = !messages.empty() && messages.back() == WM_NCDESTROY;
        window_ = nullptr;
    }

    // Needs an attached window: it dereferences the pointer unchecked, so call it only after
    // AttachWindow and before DetachWindow.
    afx::DialogWindow& Window() { return *window_; }
    bool HasWindow() const { return window_ != nullptr; }

    std::vector<Answer> answers;
    // May stay empty, in which case it is skipped. It can't change the result of a message; that
    // is what the answers are for.
    std::function<void(unsigned, std::uintptr_t, std::intptr_t)> onMessage;
    std::vector<unsigned> messages;
    int attachCount = 0;
    bool attachedAtInitDialog = false;
    bool detachedAfterNcDestroy = false;
    std::u16string statusTextAtAttach;
    std::atomic<DWORD> deferredOnThread{0};
    std::atomic<int> deferredCount{0};

  private:
    afx::DialogWindow* window_ = nullptr;
};

// Dispatches this thread's messages until `done` holds; false if it never did.
template <typename Condition>
bool PumpUntil(Condition done) {
    // When the queue is idle, 500 rounds of up to 10 ms each give up after about 5 seconds. The
    // condition is evaluated several times a round, so it should be cheap and repeatable.
    for (int round = 0; round < 500 && !done(); ++round) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!done()) {
            // Wakes early when a message arrives, so waiting doesn't spin and doesn't delay the
            // dispatch.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    return done();
}

TEST(Win32UiBackend, AttachesBeforeInitDialogAndDetachesAfterNcDestroy) {
    // Declared outside the inner scope so that it outlives the dialog and can be examined after
    // the dialog's destructor has run.
    RecordingSink sink;
    {
        win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
        ASSERT_NE(dialog.Handle(), nullptr);
        EXPECT_EQ(sink.attachCount, 1);
        EXPECT_TRUE(sink.attachedAtInitDialog);
        // The placeholders are still unformatted: this is the text the control was created with,
        // not something written later.
        EXPECT_EQ(sink.statusTextAtAttach, u"VID:0x%04X / PID:0x%04X   ");
        ASSERT_FALSE(sink.messages.empty());
        // Whatever Windows sends the dialog ahead of WM_INITDIALOG must not be passed on to the
        // sink.
        EXPECT_EQ(sink.messages.front(), static_cast<unsigned>(WM_INITDIALOG));
        EXPECT_TRUE(sink.HasWindow());
    }
    EXPECT_FALSE(sink.HasWindow());
    EXPECT_TRUE(sink.detachedAfterNcDestroy);
    EXPECT_EQ(sink.attachCount, 1);
}

TEST(Win32UiBackend, ControlOperationsReachTheRealControls) {
    RecordingSink sink;
    win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
    afx::DialogWindow& window = sink.Window();
    HWND hwnd = dialog.Handle();

    window.SetItemText(IDC_STATUS, u"接続なし ✓");
    // Text is written through the interface and read both through Win32 and back through the
    // interface, so two matching errors in the setter and getter can't hide each other.
    EXPECT_EQ(WindowText(GetDlgItem(hwnd, IDC_STATUS)), u"接続なし ✓");
    EXPECT_EQ(window.GetItemText(IDC_STATUS), u"接続なし ✓");
    window.SetItemText(IDC_STATUS, u"");
    EXPECT_EQ(window.GetItemText(IDC_STATUS), u"");

    window.SetCheck(IDC_TRISC3, afx::win::kBstChecked);
    EXPECT_EQ(IsDlgButtonChecked(hwnd, IDC_TRISC3), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(window.GetCheck(IDC_TRISC3), afx::win::kBstChecked);
    // A neighbouring box stays clear, which shows that the id picks the control.
    EXPECT_EQ(window.GetCheck(IDC_TRISC2), afx::win::kBstUnchecked);

    window.EnableItem(IDC_RB6, false);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, IDC_RB6)));
    EXPECT_FALSE(window.IsItemEnabled(IDC_RB6));
    window.EnableItem(IDC_ADC_IN, true);
    EXPECT_TRUE(window.IsItemEnabled(IDC_ADC_IN));

    EXPECT_EQ(window.ListGetCurSel(IDC_ADC_CHANNEL), afx::win::kCbErr) << "nothing selected yet";
    // Adding returns the new item's index, counted from zero. The later selections of 1 and 5
    // depend on there being just these two items.
    EXPECT_EQ(window.ListAddString(IDC_ADC_CHANNEL, u"ADC無し"), 0);
    EXPECT_EQ(window.ListAddString(IDC_ADC_CHANNEL, u"AN4"), 1);
    EXPECT_EQ(window.ListSetCurSel(IDC_ADC_CHANNEL, 1), 1);
    EXPECT_EQ(window.ListGetCurSel(IDC_ADC_CHANNEL), 1);
    EXPECT_EQ(window.ListSetCurSel(IDC_ADC_CHANNEL, 5), afx::win::kCbErr) << "no such item";
    wchar_t item[16] = {};
    // CB_GETLBTEXT takes no buffer length, so the buffer must be large enough for the text: here
    // five characters and the terminator fit in 16.
    SendDlgItemMessageW(hwnd, IDC_ADC_CHANNEL, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"ADC無し");

    // The dialog manager sizes the client area to the template's 243 x 215 dialog units.
    RECT templateSize{0, 0, 243, 215};
    // Converts the rectangle in place from dialog units to pixels using the dialog's own font, so
    // the expected size follows the font in use and no pixel numbers are fixed here.
    ASSERT_TRUE(MapDialogRect(hwnd, &templateSize));
    EXPECT_EQ(window.ClientSize().cx, templateSize.right);
    EXPECT_EQ(window.ClientSize().cy, templateSize.bottom);
    EXPECT_FALSE(window.IsIconic());
}

TEST(Win32UiBackend, SystemMenuGetsAppendedItems) {
    RecordingSink sink;
    win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
    afx::DialogWindow& window = sink.Window();
    ASSERT_TRUE(window.HasSystemMenu());

    // The order matters: the checks below expect the separator second to last and the item last.
    window.AppendSystemMenuSeparator();
    window.AppendSystemMenuItem(IDM_ABOUTBOX, u"バージョン情報 Porvik(&A)...");

    // FALSE returns the window's own copy of the system menu, the one the items were appended to;
    // TRUE would reset it.
    HMENU menu = GetSystemMenu(dialog.Handle(), FALSE);
    const int count = GetMenuItemCount(menu);
    // Keeps the position count - 2 from going negative, also when GetMenuItemCount fails with -1.
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 1), text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"バージョン情報 Porvik(&A)...");
}

TEST(Win32UiBackend, HandledResultsReachTheCallerAndUnhandledGetDefaultHandling) {
    RecordingSink sink;
    const std::intptr_t dragIcon = 0x1234;
    // One message of each kind: WM_QUERYDRAGICON is among the few whose result a dialog procedure
    // returns itself, while for an ordinary message the return value only says whether it was
    // handled.
    sink.answers = {{WM_QUERYDRAGICON, dragIcon}, {WM_APP + 7, 0x5A5A}};
    win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
    HWND hwnd = dialog.Handle();

    // Returned directly by the dialog procedure.
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYDRAGICON, 0, 0), dragIcon);
    // Returned through DWLP_MSGRESULT.
    EXPECT_EQ(SendMessageW(hwnd, WM_APP + 7, 0, 0), 0x5A5A);
    EXPECT_EQ(sink.Window().SendMessageToSelf(WM_APP + 7, 0, 0), 0x5A5A);

    // The close command unhandled: the dialog manager turns it into IDCANCEL.
    bool cancelSeen = false;
    // Only watches: no answer is set for these messages, so they remain unhandled. The |= keeps
    // the flag set when further messages follow.
    sink.onMessage = [&](unsigned message, std::uintptr_t wParam, std::intptr_t) {
        cancelSeen |= message == WM_COMMAND && LOWORD(wParam) == IDCANCEL;
    };
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The dialog manager posts the command instead of sending it, so it arrives only once the
    // queue is pumped.
    EXPECT_TRUE(PumpUntil([&] { return cancelSeen; }));
}

TEST(Win32UiBackend, DeferredWorkRunsOnTheUiThreadWhenRequestedFromAnother) {
    RecordingSink sink;
    win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
    afx::DialogWindow& window = sink.Window();

    std::thread worker([&window] { window.RequestDeferredWork(); });
    // This thread pumps no messages while it joins, so the request has to return without waiting
    // for the UI thread; otherwise both would hang here.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return sink.deferredCount.load() > 0; }));
    EXPECT_EQ(sink.deferredOnThread.load(), GetCurrentThreadId());
    // The request crosses threads as a window message. Private messages start at WM_APP, so
    // everything the sink has recorded must lie below it.
    for (unsigned message : sink.messages) {
        EXPECT_LT(message, static_cast<unsigned>(WM_APP)) << "the private message stays private";
    }
}

TEST(Win32UiBackend, ScheduledDeferredWorkRunsOnceAfterItsDelay) {
    RecordingSink sink;
    win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
    ASSERT_TRUE(sink.Window().ScheduleDeferredWork(std::chrono::milliseconds(20)));
    ASSERT_TRUE(PumpUntil([&] { return sink.deferredCount.load() > 0; }));
    EXPECT_EQ(sink.deferredOnThread.load(), GetCurrentThreadId());
    // Its timer stops after one call and never reaches the sink.
    const ULONGLONG pumpedUntil = GetTickCount64() + 150;
    // Pumps for 150 ms, more than seven times the 20 ms delay, so a timer that kept running would
    // have raised the count again. The result is ignored, as the point is only to let time pass.
    PumpUntil([&] { return GetTickCount64() >= pumpedUntil; });
    EXPECT_EQ(sink.deferredCount.load(), 1);
    for (unsigned message : sink.messages) {
        EXPECT_NE(message, static_cast<unsigned>(WM_TIMER));
    }
}

TEST(Win32UiBackend, TimerTicksArriveAsMessages) {
    RecordingSink sink;
    win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
    std::uintptr_t tickedId = 0;
    sink.onMessage = [&](unsigned message, std::uintptr_t wParam, std::intptr_t) {
        if (message == WM_TIMER) {
            // For WM_TIMER, wParam carries the timer's id, so the test also shows that the id
            // given to SetTimer comes back unchanged.
            tickedId = wParam;
        }
    };
    ASSERT_TRUE(sink.Window().SetTimer(1, 10));
    EXPECT_TRUE(PumpUntil([&] { return tickedId == 1; }));
}

TEST(Win32UiBackend, RunModalReturnsTheEndDialogResult) {
    RecordingSink sink;
    // RunModal blocks until the dialog ends, so the hook must end it from inside. Window() is
    // usable here because attaching comes before WM_INITDIALOG.
    sink.onMessage = [&](unsigned message, std::uintptr_t, std::intptr_t) {
        if (message == WM_INITDIALOG) {
            sink.Window().EndDialog(1234);
        }
    };
    win32::Win32UiPort port;
    EXPECT_EQ(port.RunModal(panel::MainDialogSpec(), sink), 1234);
    // The modal path must detach the sink too before it returns.
    EXPECT_FALSE(sink.HasWindow());
}

TEST(Win32UiBackend, ProgramResources) {
    win32::Win32UiPort port;
    EXPECT_EQ(port.LoadStringResource(IDS_ABOUTBOX), u"バージョン情報 Porvik(&A)...");
    // 4321 serves as an id without a resource, for the string here and for the icon below, where
    // failure shows as a zero handle.
    EXPECT_EQ(port.LoadStringResource(4321), u"") << "a missing string is empty";
    EXPECT_NE(port.LoadIconResource(IDR_MAINFRAME), 0u);
    EXPECT_EQ(port.LoadIconResource(4321), 0u);
    EXPECT_EQ(port.SystemIconSize().cx, GetSystemMetrics(SM_CXICON));
    EXPECT_TRUE(port.InitCommonControls(ICC_WIN95_CLASSES));
}

}  // namespace
