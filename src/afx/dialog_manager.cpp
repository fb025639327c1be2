/*
 * Turns window events into messages for the sink and supplies what the sink leaves undone. A
 * Deliver method checks that the dialog is still live, packs the parameters and calls Send, which
 * asks the sink first and DefaultHandling second. Default handling may send a further message: a
 * system close command becomes WM_CLOSE, and that becomes an IDCANCEL command. Initialise comes
 * before any delivery, because it attaches the sink, and TearDown comes last.
 */
#include "afx/dialog_manager.h"

#include "afx/dialog_keys.h"

namespace afx {

namespace w = win;

namespace {

// The code goes in the high word and the id in the low one: code 8 with id 1001 gives 0x803E9. The
// mask keeps a negative id out of the code's bits, so -1 becomes 0xFFFF.
std::uintptr_t CommandParam(int id, unsigned notifyCode) {
    return (static_cast<std::uintptr_t>(notifyCode) << 16) | (static_cast<unsigned>(id) & 0xFFFF);
}

}  // namespace

// Both are kept as references, so the spec and the sink must outlive this object.
DialogManager::DialogManager(const DialogSpec& spec, DialogSink& sink)
    : m_spec(spec), m_sink(sink) {}

std::intptr_t DialogManager::Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    bool handled = false;
    const std::intptr_t result = m_sink.OnMessage(message, wParam, lParam, handled);
    if (handled) {
        return result;
    }
    DefaultHandling(message, wParam, lParam);
    return message == w::kWmInitDialog ? 1 : 0;
}

void DialogManager::DefaultHandling(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    // Windows uses the low four bits of the command itself, so they are masked off first: 0xF063
    // still counts as SC_CLOSE (0xF060).
    if (message == w::kWmSysCommand && (wParam & 0xFFF0) == w::kScClose) {
        // Going back through Send lets the sink handle WM_CLOSE itself and so keep it from
        // becoming a cancel command.
        Send(w::kWmClose, 0, 0);
    } else if (message == w::kWmClose) {
        // A dialog closes as if its Cancel button had been pressed.
        DeliverCommand(w::kIdCancel, w::kBnClicked);
    } else {
        DefaultWindowHandling(message, wParam, lParam);
    }
}

void DialogManager::Initialise(Kind kind) {
    // Stored before the sink hears anything, because Destroy reads it and does nothing for a modal
    // dialog.
    m_kind = kind;
    m_sink.AttachWindow(this);
    if (Send(w::kWmInitDialog, 0, 0) != 0) {
        FocusFirstTabStop();
    }
}

void DialogManager::FocusFirstTabStop() {
    for (std::size_t index = 0; index < m_spec.controls.size(); ++index) {
        if ((m_spec.controls[index].style & w::kWsTabStop) && CanTakeFocus(index)) {
            TakeFocus(index);
            return;
        }
    }
}

void DialogManager::TearDown() {
    // Both flags are set before any other step, so an event raised during teardown is not
    // delivered and a nested Destroy returns at once. WM_DESTROY still arrives because Send does
    // not look at the flags, and the sink is detached only after it has handled that message.
    m_ended = true;
    m_destroyed = true;
    DestroyOwnedWindows();
    StopTimers();
    Send(w::kWmDestroy, 0, 0);
    m_sink.DetachWindow();
}

void DialogManager::Destroy() {
    if (m_kind != Kind::Modeless || m_destroyed) {
        return;
    }
    TearDown();
    ReleaseNativeWindow();
}

void DialogManager::EndDialog(std::intptr_t result) {
    // The first result stands: after EndDialog(1), a call of EndDialog(2) leaves Result() at 1.
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_result = result;
    LeaveMessageLoop();
}

bool DialogManager::DeliverCommand(int id, unsigned notifyCode) {
    if (m_ended) {
        return false;
    }
    Send(w::kWmCommand, CommandParam(id, notifyCode), 0);
    // True means that the command was sent, not that the sink handled it.
    return true;
}

bool DialogManager::HasControl(int id) const {
    for (const ControlSpec& control : m_spec.controls) {
        if (control.id == id) {
            return true;
        }
    }
    return false;
}

bool DialogManager::DeliverEnterKey() {
    if (m_ended) {
        return false;
    }
    const ControlSpec* focused = FocusedControl();
    switch (RouteEnterKey(focused)) {
        // `focused` is not null here: RouteEnterKey gives this answer only for a control it has
        // looked at.
        case EnterKeyAction::ClickFocused:
            DeliverCommand(focused->id, w::kBnClicked);
            break;
        case EnterKeyAction::KeepInControl:
            break;
        case EnterKeyAction::ClickDefault:
            // Only an IDOK control that exists and is disabled stops the command; a template
            // without one still sends IDOK. HasControl comes first so that IsItemEnabled is asked
            // only about an id in the template.
            if (!HasControl(w::kIdOk) || IsItemEnabled(w::kIdOk)) {
                DeliverCommand(w::kIdOk, w::kBnClicked);
            }
            break;
    }
    return true;
}

bool DialogManager::DeliverEscapeKey() {
    return DeliverCommand(w::kIdCancel, w::kBnClicked);
}

bool DialogManager::DeliverSystemCommand(unsigned command, std::intptr_t lParam) {
    if (m_ended) {
        return false;
    }
    Send(w::kWmSysCommand, command, lParam);
    return true;
}

bool DialogManager::DeliverTimer(std::uintptr_t timerId) {
    if (m_ended || m_timers.count(timerId) == 0) {
        return false;
    }
    Send(w::kWmTimer, timerId, 0);
    return true;
}

void DialogManager::DeliverNativeTimer(int nativeTimerId) {
    for (const auto& [timerId, timer] : m_timers) {
        if (timer.nativeTimerId == nativeTimerId) {
            DeliverTimer(timerId);
            // The loop must stop here, since the handler may have called KillTimer or SetTimer and
            // erased the entry the loop stands on.
            return;
        }
    }
}

bool DialogManager::DeliverPaint() {
    if (m_ended) {
        return false;
    }
    Send(w::kWmPaint, 0, 0);
    return true;
}

bool DialogManager::DeliverResize(Size clientSize) {
    if (m_ended) {
        return false;
    }
    // Height in the high word, width in the low one: 800 by 600 gives 0x02580320, which CallSize
    // in the message map takes apart again.
    Send(w::kWmSize, 0,
         static_cast<std::intptr_t>((clientSize.cy << 16) | (clientSize.cx & 0xFFFF)));
    return true;
}

bool DialogManager::DeliverShowWindow(bool shown, int status) {
    if (m_ended) {
        return false;
    }
    Send(w::kWmShowWindow, shown ? 1 : 0, status);
    return true;
}

void DialogManager::DeliverDeferredWork() {
    // Tests m_destroyed and not m_ended, so work still reaches the sink between EndDialog and
    // TearDown.
    if (!m_destroyed) {
        m_sink.OnDeferredWork();
    }
}

bool DialogManager::SetTimer(std::uintptr_t timerId, unsigned periodMs) {
    // The old timer goes first, so one id never has two native timers. If the new one cannot
    // start, the id is left unset.
    KillTimer(timerId);
    const int nativeTimerId = StartNativeTimer(periodMs);
    if (nativeTimerId == 0) {
        return false;
    }
    m_timers[timerId] = {periodMs, nativeTimerId};
    return true;
}

bool DialogManager::KillTimer(std::uintptr_t timerId) {
    const auto timer = m_timers.find(timerId);
    if (timer == m_timers.end()) {
        return false;
    }
    StopNativeTimer(timer->second.nativeTimerId);
    m_timers.erase(timer);
    return true;
}

void DialogManager::StopTimers() {
    for (const auto& [timerId, timer] : m_timers) {
        StopNativeTimer(timer.nativeTimerId);
    }
    m_timers.clear();
}

std::map<std::uintptr_t, unsigned> DialogManager::TimerPeriods() const {
    std::map<std::uintptr_t, unsigned> periods;
    for (const auto& [timerId, timer] : m_timers) {
        periods.emplace(timerId, timer.periodMs);
    }
    return periods;
}

std::intptr_t DialogManager::SendMessageToSelf(unsigned message, std::uintptr_t wParam,
                                               std::intptr_t lParam) {
    // Not held back by m_ended, unlike the Deliver methods.
    return Send(message, wParam, lParam);
}

bool DialogManager::HasSystemMenu() const {
    return (m_spec.style & w::kWsSysMenu) != 0;
}

void DialogManager::AppendSystemMenuSeparator() {
    m_systemMenu.AppendSeparator();
}

void DialogManager::AppendSystemMenuItem(unsigned command, std::u16string_view text) {
    m_systemMenu.AppendItem(command, text);
}

void DialogManager::SetSystemSubmenu(std::u16string_view text, const std::vector<MenuItem>& items) {
    m_systemMenu.SetSubmenu(text, items);
}

}  // namespace afx
