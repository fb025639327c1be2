/*
 * Stands in for a real window system by keeping windows and controls in memory, so that a dialog
 * can be driven and inspected without a screen. Calls such as Click change the control's state,
 * deliver the matching message to the dialog and then pump deferred work, while the dialog's own
 * calls read and write the same state. Modal dialogs are played by scripts queued beforehand;
 * modeless ones stay in a list of the window system. Deferred-work requests are guarded by a mutex
 * and announced through a condition variable, so a waiting thread can be woken by another.
 */
#include "platform/headless/headless_window_system.h"

#include <stdexcept>
#include <string>

namespace headless {

namespace w = afx::win;

namespace {

// The button type is a value in the low style bits, not a flag, so it is masked out and compared
// whole.
bool IsButtonOfType(const afx::ControlSpec& spec, std::uint32_t type) {
    return spec.controlClass == afx::ControlClass::Button && (spec.style & w::kBsTypeMask) == type;
}

}  // namespace

Window::Window(const afx::DialogSpec& spec, afx::DialogSink& sink, WindowSystem& system,
               Window* owner)
    : DialogManager(spec, sink), m_system(system), m_owner(owner) {
    for (const afx::ControlSpec& control : spec.controls) {
        ControlState state;
        // Points into the spec instead of copying it, so the control table must outlive the
        // window.
        state.spec = &control;
        state.text = control.text;
        state.enabled = (control.style & w::kWsDisabled) == 0;
        state.visible = (control.style & w::kWsVisible) != 0;
        m_controls.push_back(std::move(state));
    }
    if (spec.style & w::kWsSysMenu) {
        SystemMenuModel().AppendItem(w::kScClose, u"閉じる(&C)");
    }
}

ControlState* Window::Find(int id) {
    for (ControlState& control : m_controls) {
        // The first match wins, so of the controls that share kIdStatic just the first can be
        // found.
        if (control.spec->id == id) {
            return &control;
        }
    }
    return nullptr;
}

const ControlState* Window::Find(int id) const {
    return const_cast<Window*>(this)->Find(id);
}

// Throws for an unknown ID, unlike the dialog-side getters below, which answer with a neutral
// value.
const ControlState& Window::Control(int id) const {
    const ControlState* control = Find(id);
    if (control == nullptr) {
        throw std::out_of_range("no control with id " + std::to_string(id));
    }
    return *control;
}

// A user can't reach a control that is hidden or disabled, nor one in a dialog that has ended; the
// input calls then return false and deliver nothing.
bool Window::CanActOn(const ControlState* control) const {
    return !Ended() && control != nullptr && control->enabled && control->visible;
}

bool Window::CanTakeFocus(std::size_t index) const {
    return m_controls[index].enabled && m_controls[index].visible;
}

const afx::ControlSpec* Window::FocusedControl() const {
    const ControlState* focused = Find(m_focus);
    return focused != nullptr ? focused->spec : nullptr;
}

void Window::DefaultWindowHandling(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
        case w::kWmSysCommand:
            // Windows uses the low four bits of a system command itself, so they are masked off
            // before the comparison: 0xF022 counts as 0xF020, minimise.
            switch (wParam & 0xFFF0) {
                case w::kScMinimize:
                    m_iconic = true;
                    // Windows hides the owned windows of a minimised one and shows them again on
                    // restore.
                    m_system.ShowOwnedBy(*this, false);
                    break;
                case w::kScRestore:
                    m_iconic = false;
                    m_system.ShowOwnedBy(*this, true);
                    break;
                default:
                    // Kept with its low bits, as it arrived.
                    m_defaultSystemCommands.push_back(static_cast<unsigned>(wParam));
                    break;
            }
            break;
        case w::kWmIconEraseBkgnd:
            ++m_iconBackgroundErasures;
            break;
        case w::kWmSetIcon:
            (wParam == w::kIconBig ? m_bigIcon : m_smallIcon) =
                static_cast<afx::IconHandle>(lParam);
            break;
        default:
            break;
    }
}

bool Window::Click(int id) {
    ControlState* control = Find(id);
    if (!CanActOn(control)) {
        return false;
    }
    if (control->spec->controlClass == afx::ControlClass::Button) {
        m_focus = id;
        if (IsButtonOfType(*control->spec, w::kBsAutoCheckBox)) {
            // Flipped before the command goes out, because the dialog's handler reads the new
            // state. It bypasses SetCheck, so a user's click does not count in ControlWrites.
            control->check = control->check == w::kBstChecked ? w::kBstUnchecked : w::kBstChecked;
        }
    }
    DeliverCommand(id, w::kBnClicked);
    PumpDeferredWork();
    return true;
}

void Window::PressEnter() {
    if (DeliverEnterKey()) {
        PumpDeferredWork();
    }
}

void Window::PressEscape() {
    if (DeliverEscapeKey()) {
        PumpDeferredWork();
    }
}

bool Window::SetFocus(int id) {
    const ControlState* control = Find(id);
    if (!CanActOn(control)) {
        return false;
    }
    m_focus = id;
    return true;
}

// Moves the focus and the selection without telling the dialog; the two callers differ in what
// they deliver afterwards.
bool Window::SelectListItem(int id, int index) {
    ControlState* control = Find(id);
    if (!CanActOn(control) || control->spec->controlClass != afx::ControlClass::ComboBox ||
        index < 0 || index >= static_cast<int>(control->listItems.size())) {
        return false;
    }
    m_focus = id;
    control->listSelection = index;
    return true;
}

bool Window::ChooseListItem(int id, int index) {
    if (!SelectListItem(id, index)) {
        return false;
    }
    // Picking from the open list ends with the list closing, and this is the notification the
    // dialog gets.
    DeliverCommand(id, w::kCbnCloseUp);
    PumpDeferredWork();
    return true;
}

// Changes the selection with the list closed, so no close-up notification is sent and the dialog
// must notice the new index some other way.
bool Window::SelectListItemWithKeyboard(int id, int index) {
    if (!SelectListItem(id, index)) {
        return false;
    }
    PumpDeferredWork();
    return true;
}

void Window::SystemCommand(unsigned command, std::intptr_t lParam) {
    if (DeliverSystemCommand(command, lParam)) {
        PumpDeferredWork();
    }
}

bool Window::TimerTick(std::uintptr_t timerId) {
    if (!DeliverTimer(timerId)) {
        return false;
    }
    PumpDeferredWork();
    return true;
}

void Window::Paint() {
    if (DeliverPaint()) {
        PumpDeferredWork();
    }
}

void Window::Resize(afx::Size size) {
    if (Ended()) {
        return;
    }
    // Stored before delivery, so that a handler asking for the client size gets the new one.
    m_clientSize = size;
    DeliverResize(size);
    PumpDeferredWork();
}

// Delivers at most once a call, even when a request and a scheduled time are both due. A scheduled
// time still ahead is left in place.
void Window::PumpDeferredWork() {
    {
        std::lock_guard lock(m_deferredMutex);
        const bool scheduledDue =
            m_deferredDue && *m_deferredDue <= std::chrono::steady_clock::now();
        if (!m_deferredPending && !scheduledDue) {
            return;
        }
        // Cleared before delivery, so a request made while the work runs stays pending for the
        // next pump.
        m_deferredPending = false;
        if (scheduledDue) {
            m_deferredDue.reset();
        }
    }
    // Runs outside the lock, because the work may itself request or schedule more, which takes the
    // same lock.
    DeliverDeferredWork();
}

void Window::SetDeferredWorkRequestsFail(bool fail) {
    std::lock_guard lock(m_deferredMutex);
    m_deferredRequestsFail = fail;
}

int Window::DeferredWorkRequests() const {
    std::lock_guard lock(m_deferredMutex);
    return m_deferredRequests;
}

// Waits for the total since the window was made, failed requests included, and pumps nothing.
bool Window::WaitForDeferredWorkRequests(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_deferredMutex);
    return m_deferredRequested.wait_for(lock, timeout, [&] { return m_deferredRequests >= count; });
}

bool Window::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The condition is looked at again after each hand-over and at least every timer period.
    constexpr auto kRecheck = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Pumping and checking come before the deadline test, so even a timeout of 0 gives the
        // condition one chance.
        PumpDeferredWork();
        if (condition()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        std::unique_lock lock(m_deferredMutex);
        // Sleeps until the nearest of three times. With a 25 ms timeout and nothing scheduled, it
        // looks again after about 10, 20 and 25 ms.
        auto wakeAt = std::min(deadline, now + kRecheck);
        if (m_deferredDue) {
            wakeAt = std::min(wakeAt, *m_deferredDue);
        }
        // The predicate catches a request made since the pump above, whose notification nobody was
        // waiting for.
        m_deferredRequested.wait_until(lock, wakeAt, [&] { return m_deferredPending; });
    }
}

void Window::SetItemText(int id, std::u16string_view text) {
    if (ControlState* control = Find(id)) {
        control->text = text;
        // Counts a write even when the text is unchanged, so that needless updates show up in
        // ControlWrites.
        ++m_controlWrites[id];
    }
}

std::u16string Window::GetItemText(int id) const {
    const ControlState* control = Find(id);
    return control != nullptr ? control->text : std::u16string();
}

void Window::SetCheck(int id, int state) {
    if (ControlState* control = Find(id)) {
        control->check = state;
        ++m_controlWrites[id];
    }
}

int Window::ControlWrites(int id) const {
    const auto found = m_controlWrites.find(id);
    return found != m_controlWrites.end() ? found->second : 0;
}

int Window::GetCheck(int id) const {
    const ControlState* control = Find(id);
    return control != nullptr ? control->check : w::kBstUnchecked;
}

void Window::EnableItem(int id, bool enable) {
    if (ControlState* control = Find(id)) {
        control->enabled = enable;
    }
}

bool Window::IsItemEnabled(int id) const {
    const ControlState* control = Find(id);
    return control != nullptr && control->enabled;
}

int Window::ListAddString(int id, std::u16string_view text) {
    ControlState* control = Find(id);
    if (control == nullptr || control->spec->controlClass != afx::ControlClass::ComboBox) {
        return w::kCbErr;
    }
    control->listItems.emplace_back(text);
    return static_cast<int>(control->listItems.size()) - 1;
}

int Window::ListSetCurSel(int id, int index) {
    ControlState* control = Find(id);
    if (control == nullptr || control->spec->controlClass != afx::ControlClass::ComboBox) {
        return w::kCbErr;
    }
    // A negative index clears the selection and still answers kCbErr, as CB_SETCURSEL does for -1,
    // so that answer alone does not mean failure.
    if (index < 0) {
        control->listSelection = -1;
        return w::kCbErr;
    }
    if (index >= static_cast<int>(control->listItems.size())) {
        return w::kCbErr;
    }
    control->listSelection = index;
    return index;
}

int Window::ListGetCurSel(int id) const {
    const ControlState* control = Find(id);
    return control != nullptr ? control->listSelection : w::kCbErr;
}

afx::PaintContext Window::BeginPaint() {
    // A new number for each paint, so recorded icon drawings can be matched to the paint they
    // belong to.
    return m_nextPaintContext++;
}

void Window::EndPaint(afx::PaintContext) {}

void Window::DrawIcon(afx::PaintContext context, int x, int y, afx::IconHandle icon) {
    m_iconDrawings.push_back({context, x, y, icon});
}

void Window::PaintCanvas(const std::function<void(drawing::Canvas&)>& draw) {
    RecordingCanvas canvas;
    draw(canvas);
    // Replaced after drawing has finished, so an exception from `draw` leaves the previous picture
    // and the count as they were.
    m_lastPicture = std::move(canvas);
    ++m_picturesPainted;
}

drawing::Rect Window::ItemRect(int id) const {
    // Dialog units at the base units of a 9-point font: 6 by 13 pixels per 4 by 8 units.
    const ControlState& control = Control(id);
    const afx::ControlSpec& spec = *control.spec;
    // Scales the edges, not the width, so controls that touch in dialog units also touch in
    // pixels: RB7 spans 26 to 38, giving 39 to 57, and RB6 starts at 57.
    return {spec.x * 6 / 4, spec.y * 13 / 8, (spec.x + spec.cx) * 6 / 4,
            (spec.y + spec.cy) * 13 / 8};
}

void Window::DestroyOwnedWindows() {
    m_system.DestroyOwnedBy(*this);
}

std::optional<std::u16string> Window::AskSaveFileName(std::u16string_view) {
    // Count and answer belong to the window system, so they can be set before a dialog exists and
    // read after it is gone.
    ++m_system.m_saveFileQuestions;
    return m_system.m_saveFileAnswer;
}

bool Window::RequestDeferredWork() {
    bool made;
    {
        std::lock_guard lock(m_deferredMutex);
        ++m_deferredRequests;
        made = !m_deferredRequestsFail;
        // A failing request leaves an earlier pending one in force.
        m_deferredPending = m_deferredPending || made;
    }
    // Wakes all waiters, since PumpUntil and WaitForDeferredWorkRequests share the condition
    // variable but wait for different things. Failed requests are announced too, as the latter
    // counts them.
    m_deferredRequested.notify_all();
    return made;
}

bool Window::ScheduleDeferredWork(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_deferredMutex);
    // Replaces any earlier due time. No waiter is notified, so a running PumpUntil sees it at its
    // next recheck, within about 10 ms.
    m_deferredDue = std::chrono::steady_clock::now() + delay;
    return true;
}

WindowSystem::WindowSystem() = default;

void WindowSystem::OnNextModal(Script script) {
    m_scripts.push_back(std::move(script));
}

std::intptr_t WindowSystem::RunModal(const afx::DialogSpec& spec, afx::DialogSink& sink) {
    // Recorded first, so an attempt that fails is listed as well.
    m_modalTemplates.push_back(spec.templateId);
    if (m_creationFails) {
        return -1;
    }
    Window window(spec, sink, *this);
    window.Initialise(Window::Kind::Modal);
    window.PumpDeferredWork();
    if (!m_scripts.empty()) {
        Script script = std::move(m_scripts.front());
        // Taken off the queue before it runs, so that a modal dialog opened from within the script
        // gets the next one.
        m_scripts.pop_front();
        script(window);
    }
    // Nobody else could close the dialog, so one left open is cancelled and counted, whether it
    // had a script or not.
    if (!window.Ended()) {
        ++m_endedWithoutScript;
        window.EndDialog(w::kIdCancel);
    }
    window.TearDown();
    return window.Result();
}

bool WindowSystem::CreateModeless(const afx::DialogSpec& spec, afx::DialogSink& sink,
                                  afx::DialogWindow& owner) {
    if (m_creationFails) {
        return false;
    }
    // The cast requires the owner to be a window of this headless system.
    auto window = std::make_unique<Window>(spec, sink, *this, static_cast<Window*>(&owner));
    Window& created = *window;
    // Listed before it is initialised, so OpenModeless finds it during that step. The reference
    // stays valid if the list grows, since the list holds pointers.
    m_modeless.push_back(std::move(window));
    created.Initialise(Window::Kind::Modeless);
    created.PumpDeferredWork();
    return true;
}

Window* WindowSystem::OpenModeless(int templateId) const {
    for (const auto& window : m_modeless) {
        // A destroyed window can still be in the list, so it is passed over.
        if (!window->Destroyed() && window->Spec().templateId == templateId) {
            return window.get();
        }
    }
    return nullptr;
}

void WindowSystem::ShowOwnedBy(const Window& owner, bool show) {
    for (const auto& window : m_modeless) {
        // Windows already in the wanted state get no second message.
        if (window->Owner() == &owner && !window->Destroyed() && window->m_shown != show) {
            window->m_shown = show;
            window->DeliverShowWindow(show, show ? w::kSwParentOpening : w::kSwParentClosing);
        }
    }
}

void WindowSystem::DestroyOwnedBy(const Window& owner) {
    for (const auto& window : m_modeless) {
        if (window->Owner() == &owner) {
            window->Destroy();
        }
    }
}

bool WindowSystem::InitCommonControls(std::uint32_t classes) {
    m_commonControlClasses |= classes;
    return true;
}

std::u16string WindowSystem::LoadStringResource(unsigned id) {
    auto found = m_strings.find(id);
    return found != m_strings.end() ? found->second : std::u16string();
}

afx::IconHandle WindowSystem::LoadIconResource(int id) {
    // The two bases keep large and small icons apart for IDs below 0x10000: ID 128 gives 0x10080
    // here and 0x20080 for the small one.
    return 0x10000 + static_cast<afx::IconHandle>(id);
}

afx::IconHandle WindowSystem::LoadSmallIconResource(int id) {
    return 0x20000 + static_cast<afx::IconHandle>(id);
}

}  // namespace headless
