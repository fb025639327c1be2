#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "afx/dialog_spec.h"
#include "drawing/canvas.h"

namespace afx {

// Opaque handles of the window system; 0 is none.
using IconHandle = std::uintptr_t;
using PaintContext = std::uintptr_t;

struct Size {
    int cx = 0;
    int cy = 0;
};

// One command of a submenu.
struct MenuItem {
    unsigned command = 0;
    std::u16string text;  // '&' marks the access key, "&&" shows one '&'
    bool checked = false;

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

class DialogWindow;

// The dialog object behind a window: the window system drives it through this.
class DialogSink {
  public:
    virtual ~DialogSink() = default;
    // The window exists (its controls too) and kWmInitDialog is about to arrive.
    virtual void AttachWindow(DialogWindow* window) = 0;
    // Every message of the dialog procedure. `handled` false asks for the window system's
    // default handling of the message; the result is then ignored.
    virtual std::intptr_t OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                    bool& handled) = 0;
    // Runs on the UI thread between messages after RequestDeferredWork.
    virtual void OnDeferredWork() = 0;
    // The window is gone; the DialogWindow pointer is no longer valid.
    virtual void DetachWindow() = 0;
};

// One live dialog window. Everything but RequestDeferredWork is called on the UI thread.
class DialogWindow {
  public:
    virtual ~DialogWindow() = default;

    virtual void SetItemText(int id, std::u16string_view text) = 0;
    virtual std::u16string GetItemText(int id) const = 0;
    virtual void SetCheck(int id, int state) = 0;
    virtual int GetCheck(int id) const = 0;
    virtual void EnableItem(int id, bool enable) = 0;
    virtual bool IsItemEnabled(int id) const = 0;

    // List (combo box) controls; indexes as the platform returns them, kCbErr on failure.
    virtual int ListAddString(int id, std::u16string_view text) = 0;
    virtual int ListSetCurSel(int id, int index) = 0;
    virtual int ListGetCurSel(int id) const = 0;

    virtual void EndDialog(std::intptr_t result) = 0;
    // Setting a timer again with the same id replaces it; KillTimer stops it.
    virtual bool SetTimer(std::uintptr_t timerId, unsigned periodMs) = 0;
    virtual bool KillTimer(std::uintptr_t timerId) = 0;
    virtual std::intptr_t SendMessageToSelf(unsigned message, std::uintptr_t wParam,
                                            std::intptr_t lParam) = 0;

    virtual bool HasSystemMenu() const = 0;
    virtual void AppendSystemMenuSeparator() = 0;
    virtual void AppendSystemMenuItem(unsigned command, std::u16string_view text) = 0;
    // Shows `items` as the submenu named `text` of the system menu: in place of the one of that
    // name shown before, else at the end. No items take it away. Its commands arrive as system
    // commands.
    virtual void SetSystemSubmenu(std::u16string_view text, const std::vector<MenuItem>& items) = 0;

    virtual bool IsIconic() const = 0;
    virtual Size ClientSize() const = 0;
    // Dots per inch of the window's pixels: drawing::kDefaultDpi at 100 % scale; on Windows, its
    // monitor's scale.
    virtual int Dpi() const = 0;
    virtual PaintContext BeginPaint() = 0;
    virtual void EndPaint(PaintContext context) = 0;
    virtual void DrawIcon(PaintContext context, int x, int y, IconHandle icon) = 0;

    // Paints the window's client area in one go: `draw` gets a canvas that starts as the
    // window's own background and is shown whole once it returns. Call while handling kWmPaint.
    virtual void PaintCanvas(const std::function<void(drawing::Canvas&)>& draw) = 0;
    // Asks for a repaint of the whole client area.
    virtual void Invalidate() = 0;
    // A control's rectangle in client pixels.
    virtual drawing::Rect ItemRect(int id) const = 0;

    // A modeless window ends with this (a modal one with EndDialog).
    virtual void Destroy() = 0;
    virtual void BringToFront() = 0;
    // The platform's save-file dialog, owned by this window; it asks before an existing file is
    // replaced. Empty when the user cancels.
    virtual std::optional<std::u16string> AskSaveFileName(std::u16string_view suggestedName) = 0;

    // Thread-safe: asks the UI thread to call the sink's OnDeferredWork soon, without waiting.
    // False when the request could not be made; no call then comes for it.
    virtual bool RequestDeferredWork() = 0;
    // UI thread: asks for one call of the sink's OnDeferredWork once `delay` has passed; a newer
    // request replaces one not yet served. False when no such call can be arranged.
    virtual bool ScheduleDeferredWork(std::chrono::milliseconds delay) = 0;
};

// The window system as the framework sees it.
class UiPort {
  public:
    virtual ~UiPort() = default;

    // Builds the dialog from `spec`, runs it modally and returns the value given to EndDialog,
    // or -1 when the dialog could not be created.
    virtual std::intptr_t RunModal(const DialogSpec& spec, DialogSink& sink) = 0;
    // Builds the dialog from `spec` as a modeless window owned by `owner` and returns at once;
    // the owner's message loop runs it until its Destroy. False when it could not be created.
    virtual bool CreateModeless(const DialogSpec& spec, DialogSink& sink, DialogWindow& owner) = 0;

    virtual bool InitCommonControls(std::uint32_t classes) = 0;
    virtual void RegisterApplicationRestart() = 0;
    // The string resource, or "" when there is none.
    virtual std::u16string LoadStringResource(unsigned id) = 0;
    // The icon resource at the system's standard icon size, or 0.
    virtual IconHandle LoadIconResource(int id) = 0;
    // The icon resource at the system's small-icon size (a title bar's), or 0.
    virtual IconHandle LoadSmallIconResource(int id) = 0;
    virtual Size SystemIconSize() const = 0;
};

// The window system that the framework uses; set once by the entry code (or a test).
void SetUiPort(UiPort* port);
UiPort& GetUiPort();

}  // namespace afx
