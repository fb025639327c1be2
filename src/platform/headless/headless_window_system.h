#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "afx/dialog_manager.h"
#include "afx/menu_model.h"
#include "afx/ui_port.h"
#include "platform/headless/recording_canvas.h"

namespace headless {

struct ControlState {
    const afx::ControlSpec* spec = nullptr;
    std::u16string text;
    int check = 0;
    bool enabled = true;
    bool visible = true;
    std::vector<std::u16string> listItems;
    int listSelection = -1;
};

using SystemMenuItem = afx::MenuEntry;

class WindowSystem;

struct IconDrawing {
    afx::PaintContext context;
    int x;
    int y;
    afx::IconHandle icon;
};

// A dialog window in memory, made from the same template as the real one. A test drives it as a
// person would (clicks, keys, the list, the system menu) and as the system would (timer ticks,
// minimising, painting), on the thread that runs the dialog, and reads every control's state.
// After each action it runs the work handed over meanwhile, as the message loop would.
class Window : public afx::DialogManager {
  public:
    Window(const afx::DialogSpec& spec, afx::DialogSink& sink, WindowSystem& system,
           Window* owner = nullptr);

    // ---- driving; each returns false when the action cannot happen ----
    // A mouse click: auto checkboxes toggle, then the control notifies its click.
    bool Click(int id);
    void PressEnter();
    void PressEscape();
    bool SetFocus(int id);
    int Focus() const { return m_focus; }
    // Drops the list, picks an item and closes the list (close-up notification).
    bool ChooseListItem(int id, int index);
    // Moves the selection with the keyboard while the list stays closed: no close-up.
    bool SelectListItemWithKeyboard(int id, int index);
    void SystemCommand(unsigned command, std::intptr_t lParam = 0);
    bool TimerTick(std::uintptr_t timerId = 1);
    void Paint();
    // The user drags the frame: the client area gets `size` and the window hears of it.
    void Resize(afx::Size size);
    // Runs the work that other threads handed over, and the work scheduled for a time now
    // passed, as the message loop would between messages.
    void PumpDeferredWork();
    // Makes every later RequestDeferredWork fail, or succeed again.
    void SetDeferredWorkRequestsFail(bool fail);
    // How many times other code asked for deferred work, whether or not the request failed.
    int DeferredWorkRequests() const;
    // Waits, without running anything, until `count` requests have been made in all.
    bool WaitForDeferredWorkRequests(int count, std::chrono::milliseconds timeout);
    // How many times the program has set the control's text or check state.
    int ControlWrites(int id) const;
    // Pumps until `condition` holds or `timeout` passes; returns whether it held.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    // ---- reading ----
    const ControlState& Control(int id) const;
    bool Visible(int id) const { return Control(id).visible; }
    const std::vector<SystemMenuItem>& SystemMenu() const { return SystemMenuModel().Entries(); }
    // The items of the system menu's submenu named `text`, or null when it has none.
    const std::vector<afx::MenuItem>* SystemSubmenu(std::u16string_view text) const {
        return SystemMenuModel().Submenu(text);
    }
    std::map<std::uintptr_t, unsigned> Timers() const { return TimerPeriods(); }
    afx::IconHandle Icon(bool big) const { return big ? m_bigIcon : m_smallIcon; }
    const std::vector<IconDrawing>& IconDrawings() const { return m_iconDrawings; }
    int IconBackgroundErasures() const { return m_iconBackgroundErasures; }
    const std::vector<unsigned>& DefaultSystemCommands() const { return m_defaultSystemCommands; }
    void SetClientSize(afx::Size size) { m_clientSize = size; }
    Window* Owner() const { return m_owner; }
    // Shown on the screen: false while its owner is minimised, as the system hides it then.
    bool Shown() const { return m_shown; }
    int Invalidations() const { return m_invalidations; }
    int TimesBroughtToFront() const { return m_timesBroughtToFront; }
    // What the last PaintCanvas drew, and how many pictures were painted so far.
    const RecordingCanvas& LastPicture() const { return m_lastPicture; }
    int PicturesPainted() const { return m_picturesPainted; }

    // ---- afx::DialogWindow ----
    void SetItemText(int id, std::u16string_view text) override;
    std::u16string GetItemText(int id) const override;
    void SetCheck(int id, int state) override;
    int GetCheck(int id) const override;
    void EnableItem(int id, bool enable) override;
    bool IsItemEnabled(int id) const override;
    int ListAddString(int id, std::u16string_view text) override;
    int ListSetCurSel(int id, int index) override;
    int ListGetCurSel(int id) const override;
    bool IsIconic() const override { return m_iconic; }
    afx::Size ClientSize() const override { return m_clientSize; }
    int Dpi() const override { return drawing::kDefaultDpi; }
    afx::PaintContext BeginPaint() override;
    void EndPaint(afx::PaintContext context) override;
    void DrawIcon(afx::PaintContext context, int x, int y, afx::IconHandle icon) override;
    void PaintCanvas(const std::function<void(drawing::Canvas&)>& draw) override;
    void Invalidate() override { ++m_invalidations; }
    drawing::Rect ItemRect(int id) const override;
    void BringToFront() override { ++m_timesBroughtToFront; }
    std::optional<std::u16string> AskSaveFileName(std::u16string_view suggestedName) override;
    bool RequestDeferredWork() override;
    bool ScheduleDeferredWork(std::chrono::milliseconds delay) override;

  private:
    // ---- afx::DialogManager ----
    bool CanTakeFocus(std::size_t index) const override;
    void TakeFocus(std::size_t index) override { m_focus = m_controls[index].spec->id; }
    const afx::ControlSpec* FocusedControl() const override;
    void DefaultWindowHandling(unsigned message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
    void LeaveMessageLoop() override {}  // the test's script returns
    void DestroyOwnedWindows() override;
    void ReleaseNativeWindow() override {}  // the window system keeps every window made
    // Tests tick the timers by their own ids (TimerTick): nothing runs them by itself.
    int StartNativeTimer(unsigned) override { return ++m_timersStarted; }
    void StopNativeTimer(int) override {}

    ControlState* Find(int id);
    const ControlState* Find(int id) const;
    bool CanActOn(const ControlState* control) const;
    bool SelectListItem(int id, int index);

    friend class WindowSystem;

    WindowSystem& m_system;
    Window* const m_owner;
    std::vector<ControlState> m_controls;
    int m_focus = 0;
    int m_timersStarted = 0;
    bool m_iconic = false;
    afx::Size m_clientSize{486, 430};
    afx::IconHandle m_bigIcon = 0;
    afx::IconHandle m_smallIcon = 0;
    afx::PaintContext m_nextPaintContext = 1;
    std::vector<IconDrawing> m_iconDrawings;
    int m_iconBackgroundErasures = 0;
    std::vector<unsigned> m_defaultSystemCommands;
    bool m_shown = true;
    int m_invalidations = 0;
    int m_timesBroughtToFront = 0;
    RecordingCanvas m_lastPicture;
    int m_picturesPainted = 0;

    mutable std::mutex m_deferredMutex;
    std::condition_variable m_deferredRequested;
    bool m_deferredPending = false;
    bool m_deferredRequestsFail = false;
    int m_deferredRequests = 0;
    std::optional<std::chrono::steady_clock::time_point> m_deferredDue;
    std::map<int, int> m_controlWrites;
};

// The in-memory window system. A test queues a script for each modal dialog that will run;
// RunModal creates the window, initialises it, runs the script on it and then destroys it.
class WindowSystem : public afx::UiPort {
  public:
    using Script = std::function<void(Window&)>;

    WindowSystem();

    void OnNextModal(Script script);
    void SetCreationFails(bool fails) { m_creationFails = fails; }
    void SetStringResource(unsigned id, std::u16string text) { m_strings[id] = std::move(text); }
    void RemoveStringResource(unsigned id) { m_strings.erase(id); }
    // What the save-file dialog answers from now on: a path, or empty for Cancel.
    void SetSaveFileAnswer(std::optional<std::u16string> answer) {
        m_saveFileAnswer = std::move(answer);
    }
    int SaveFileQuestions() const { return m_saveFileQuestions; }
    // The modeless window made from template `templateId` that is open now, or null.
    Window* OpenModeless(int templateId) const;
    int ModelessCreated() const { return static_cast<int>(m_modeless.size()); }

    const std::vector<int>& ModalTemplates() const { return m_modalTemplates; }
    std::uint32_t CommonControlClasses() const { return m_commonControlClasses; }
    bool RestartRegistered() const { return m_restartRegistered; }
    // A script that found no dialog to drive (the queue ran dry) ends the dialog with IDCANCEL.
    int DialogsEndedWithoutScript() const { return m_endedWithoutScript; }

    // ---- afx::UiPort ----
    std::intptr_t RunModal(const afx::DialogSpec& spec, afx::DialogSink& sink) override;
    bool CreateModeless(const afx::DialogSpec& spec, afx::DialogSink& sink,
                        afx::DialogWindow& owner) override;
    bool InitCommonControls(std::uint32_t classes) override;
    void RegisterApplicationRestart() override { m_restartRegistered = true; }
    std::u16string LoadStringResource(unsigned id) override;
    afx::IconHandle LoadIconResource(int id) override;
    afx::IconHandle LoadSmallIconResource(int id) override;
    afx::Size SystemIconSize() const override { return {32, 32}; }

  private:
    friend class Window;
    void DestroyOwnedBy(const Window& owner);
    // The owner is minimised or restored: the system hides or shows the windows it owns.
    void ShowOwnedBy(const Window& owner, bool show);

    std::deque<Script> m_scripts;
    // Every modeless window made, destroyed ones too: one may be destroyed from its own handler.
    std::vector<std::unique_ptr<Window>> m_modeless;
    std::optional<std::u16string> m_saveFileAnswer;
    int m_saveFileQuestions = 0;
    std::map<unsigned, std::u16string> m_strings;
    std::vector<int> m_modalTemplates;
    bool m_creationFails = false;
    std::uint32_t m_commonControlClasses = 0;
    bool m_restartRegistered = false;
    int m_endedWithoutScript = 0;
};

}  // namespace headless
