#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "afx/dialog_spec.h"
#include "afx/menu_model.h"
#include "afx/ui_port.h"

namespace afx {

// The Windows dialog manager, for window systems that have none: it hands every message to the
// dialog's sink and does the default handling of those the sink leaves alone, turns what happens
// to the window into the messages Windows would send (commands, Enter and Escape, system
// commands, timers, painting, resizing, showing), gives the first focus, keeps the system menu
// and the timers, and initialises and destroys the dialog in Windows' order. A window system
// derives its dialog window from it and supplies the native parts below: its widgets, their
// focus, its message loop and its timers.
class DialogManager : public DialogWindow {
  public:
    enum class Kind { Modal, Modeless };

    DialogManager(const DialogSpec& spec, DialogSink& sink);

    // The sink's result, or for a message it leaves alone the default handling's: TRUE for
    // WM_INITDIALOG (the default focus is wanted), 0 for everything else.
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    const DialogSpec& Spec() const { return m_spec; }
    // EndDialog was called, or the window is being destroyed: nothing a person does reaches the
    // sink any more.
    bool Ended() const { return m_ended; }
    std::intptr_t Result() const { return m_result; }
    bool Destroyed() const { return m_destroyed; }

    // ---- DialogWindow: the dialog manager's part ----
    void EndDialog(std::intptr_t result) override;
    bool SetTimer(std::uintptr_t timerId, unsigned periodMs) override;
    bool KillTimer(std::uintptr_t timerId) override;
    std::intptr_t SendMessageToSelf(unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam) override;
    bool HasSystemMenu() const override;
    void AppendSystemMenuSeparator() override;
    void AppendSystemMenuItem(unsigned command, std::u16string_view text) override;
    void SetSystemSubmenu(std::u16string_view text, const std::vector<MenuItem>& items) override;
    // Destroys a modeless dialog (a modal one ends with EndDialog).
    void Destroy() override;

  protected:
    // The window and its controls exist: the sink hears of the window and gets WM_INITDIALOG,
    // and unless it answers FALSE the first tab stop that is enabled and shown takes the focus.
    void Initialise(Kind kind);
    // The window goes: the windows it owns first, then its timers, then WM_DESTROY, and the
    // sink lets go of it.
    void TearDown();

    // ---- what happens to the window, as the sink hears of it ----
    // Each returns false, and sends nothing, once the dialog has ended.
    bool DeliverCommand(int id, unsigned notifyCode);
    // A focused push button is clicked, a multi-line edit box that wants Enter keeps it, and
    // otherwise the default push button (IDOK) is clicked if it is enabled.
    bool DeliverEnterKey();
    bool DeliverEscapeKey();
    bool DeliverSystemCommand(unsigned command, std::intptr_t lParam);
    // False also when the timer is not set.
    bool DeliverTimer(std::uintptr_t timerId);
    void DeliverNativeTimer(int nativeTimerId);
    bool DeliverPaint();
    bool DeliverResize(Size clientSize);
    bool DeliverShowWindow(bool shown, int status);
    // Work another thread asked for; none once the window is being destroyed.
    void DeliverDeferredWork();

    const MenuModel& SystemMenuModel() const { return m_systemMenu; }
    MenuModel& SystemMenuModel() { return m_systemMenu; }
    // Each timer set now, with its period in milliseconds.
    std::map<std::uintptr_t, unsigned> TimerPeriods() const;

    // ---- the window system's part ----
    // The control at `index` in template order is enabled and shown.
    virtual bool CanTakeFocus(std::size_t index) const = 0;
    virtual void TakeFocus(std::size_t index) = 0;
    // The control that has the focus, or null.
    virtual const ControlSpec* FocusedControl() const = 0;
    // What the window itself does with a message that neither the sink nor the dialog manager
    // handles (minimising, restoring, icons), as DefWindowProc would.
    virtual void DefaultWindowHandling(unsigned message, std::uintptr_t wParam,
                                       std::intptr_t lParam) = 0;
    // EndDialog was called: a modal dialog's message loop ends.
    virtual void LeaveMessageLoop() = 0;
    virtual void DestroyOwnedWindows() = 0;
    // After TearDown of a modeless dialog: the native window goes.
    virtual void ReleaseNativeWindow() = 0;
    // Starts a repeating timer that calls DeliverNativeTimer with the id returned, never 0;
    // 0 when none could be started.
    virtual int StartNativeTimer(unsigned periodMs) = 0;
    virtual void StopNativeTimer(int nativeTimerId) = 0;

  private:
    struct Timer {
        unsigned periodMs;
        int nativeTimerId;
    };

    void DefaultHandling(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void FocusFirstTabStop();
    bool HasControl(int id) const;
    void StopTimers();

    const DialogSpec& m_spec;
    DialogSink& m_sink;
    Kind m_kind = Kind::Modal;
    MenuModel m_systemMenu;
    std::map<std::uintptr_t, Timer> m_timers;
    bool m_ended = false;
    bool m_destroyed = false;
    std::intptr_t m_result = 0;
};

}  // namespace afx
