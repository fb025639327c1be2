#include "platform/win32/ui_win32.h"

#include <commctrl.h>
#include <commdlg.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/canvas_gdi.h"
#include "platform/win32/dialog_template_win32.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes through as wchar_t");

namespace win32 {
namespace {

// Posted to the dialog by RequestDeferredWork; it never reaches the sink as a message.
constexpr UINT kDeferredWorkMessage = WM_APP + 0x3A0;
// The timer that ScheduleDeferredWork sets; its ticks never reach the sink either.
constexpr UINT_PTR kDeferredWorkTimer = 0x3A0;

// The innermost modal dialog running on this thread: a dialog opened from it (the About box
// from the main dialog) is owned by it and so disables it while it runs.
thread_local HWND innermostModalDialog = nullptr;

std::wstring ToWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string FromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

// A window's dots per inch: its monitor's where the system scales per monitor (Windows 10 1607
// on), the system's before.
int WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    HDC dc = GetDC(window);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi;
}

std::wstring MenuItemText(HMENU menu, int position) {
    const int length = GetMenuStringW(menu, static_cast<UINT>(position), nullptr, 0, MF_BYPOSITION);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetMenuStringW(menu, static_cast<UINT>(position), text.data(), length + 1, MF_BYPOSITION)));
    return text;
}

class Win32DialogWindow final : public afx::DialogWindow {
  public:
    explicit Win32DialogWindow(HWND hwnd) : hwnd_(hwnd) {}
    HWND Handle() const { return hwnd_; }

    void SetItemText(int id, std::u16string_view text) override {
        SetWindowTextW(Item(id), ToWide(text).c_str());
    }
    std::u16string GetItemText(int id) const override {
        HWND item = Item(id);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
        return FromWide(text);
    }
    void SetCheck(int id, int state) override {
        SendMessageW(Item(id), BM_SETCHECK, static_cast<WPARAM>(state), 0);
    }
    int GetCheck(int id) const override {
        return static_cast<int>(SendMessageW(Item(id), BM_GETCHECK, 0, 0));
    }
    void EnableItem(int id, bool enable) override { EnableWindow(Item(id), enable ? TRUE : FALSE); }
    bool IsItemEnabled(int id) const override {
        HWND item = Item(id);
        return item != nullptr && IsWindowEnabled(item) != FALSE;
    }

    int ListAddString(int id, std::u16string_view text) override {
        const std::wstring wide = ToWide(text);
        return static_cast<int>(
            SendMessageW(Item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
    }
    int ListSetCurSel(int id, int index) override {
        return static_cast<int>(
            SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0));
    }
    int ListGetCurSel(int id) const override {
        return static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0));
    }

    void EndDialog(std::intptr_t result) override { ::EndDialog(hwnd_, result); }
    bool SetTimer(std::uintptr_t timerId, unsigned periodMs) override {
        return ::SetTimer(hwnd_, timerId, periodMs, nullptr) != 0;
    }
    bool KillTimer(std::uintptr_t timerId) override { return ::KillTimer(hwnd_, timerId) != FALSE; }
    std::intptr_t SendMessageToSelf(unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam) override {
        return SendMessageW(hwnd_, message, wParam, lParam);
    }

    bool HasSystemMenu() const override { return GetSystemMenu(hwnd_, FALSE) != nullptr; }
    void AppendSystemMenuSeparator() override {
        AppendMenuW(GetSystemMenu(hwnd_, FALSE), MF_SEPARATOR, 0, nullptr);
    }
    void AppendSystemMenuItem(unsigned command, std::u16string_view text) override {
        AppendMenuW(GetSystemMenu(hwnd_, FALSE), MF_STRING, command, ToWide(text).c_str());
    }
    void SetSystemSubmenu(std::u16string_view text,
                          const std::vector<afx::MenuItem>& items) override {
        HMENU systemMenu = GetSystemMenu(hwnd_, FALSE);
        if (systemMenu == nullptr) {
            return;
        }
        const std::wstring name = ToWide(text);
        // -1 appends.
        UINT position = static_cast<UINT>(-1);
        for (int index = GetMenuItemCount(systemMenu) - 1; index >= 0; --index) {
            if (GetSubMenu(systemMenu, index) != nullptr &&
                MenuItemText(systemMenu, index) == name) {
                position = static_cast<UINT>(index);
                DeleteMenu(systemMenu, position, MF_BYPOSITION);  // the submenu goes with it
                break;
            }
        }
        if (items.empty()) {
            return;
        }
        HMENU submenu = CreatePopupMenu();
        for (const afx::MenuItem& item : items) {
            AppendMenuW(submenu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED),
                        item.command, ToWide(item.text).c_str());
        }
        InsertMenuW(systemMenu, position, MF_BYPOSITION | MF_POPUP | MF_STRING,
                    reinterpret_cast<UINT_PTR>(submenu), name.c_str());
    }

    // Whether `command` is an item of a submenu of the system menu.
    bool IsSystemSubmenuCommand(unsigned command) const {
        HMENU systemMenu = GetSystemMenu(hwnd_, FALSE);
        for (int index = GetMenuItemCount(systemMenu) - 1; index >= 0; --index) {
            HMENU submenu = GetSubMenu(systemMenu, index);
            if (submenu != nullptr &&
                GetMenuState(submenu, command, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
                return true;
            }
        }
        return false;
    }

    bool IsIconic() const override { return ::IsIconic(hwnd_) != FALSE; }
    afx::Size ClientSize() const override {
        RECT client{};
        GetClientRect(hwnd_, &client);
        return {client.right - client.left, client.bottom - client.top};
    }
    int Dpi() const override { return WindowDpi(hwnd_); }
    afx::PaintContext BeginPaint() override {
        return reinterpret_cast<afx::PaintContext>(::BeginPaint(hwnd_, &paint_));
    }
    void EndPaint(afx::PaintContext /*context*/) override { ::EndPaint(hwnd_, &paint_); }
    void DrawIcon(afx::PaintContext context, int x, int y, afx::IconHandle icon) override {
        ::DrawIcon(reinterpret_cast<HDC>(context), x, y, reinterpret_cast<HICON>(icon));
    }

    void PaintCanvas(const std::function<void(drawing::Canvas&)>& draw) override {
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(hwnd_, &paint);
        RECT client{};
        GetClientRect(hwnd_, &client);
        if (client.right > 0 && client.bottom > 0) {
            const auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
            BufferedGdiCanvas canvas(dc, {client.right, client.bottom}, font,
                                     GetSysColorBrush(COLOR_BTNFACE));
            draw(canvas);
        }
        ::EndPaint(hwnd_, &paint);
    }
    void Invalidate() override { InvalidateRect(hwnd_, nullptr, FALSE); }
    drawing::Rect ItemRect(int id) const override {
        RECT rect{};
        GetWindowRect(Item(id), &rect);
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&rect), 2);
        return {rect.left, rect.top, rect.right, rect.bottom};
    }

    void Destroy() override { DestroyWindow(hwnd_); }
    void BringToFront() override {
        if (::IsIconic(hwnd_)) {
            ShowWindow(hwnd_, SW_RESTORE);
        }
        SetForegroundWindow(hwnd_);
    }
    std::optional<std::u16string> AskSaveFileName(std::u16string_view suggestedName) override {
        std::wstring file(suggestedName.begin(), suggestedName.end());
        file.resize(32768, L'\0');  // the longest path the system takes
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = hwnd_;
        dialog.lpstrFilter = L"CSV (*.csv)\0*.csv\0すべてのファイル (*.*)\0*.*\0";
        dialog.lpstrFile = file.data();
        dialog.nMaxFile = static_cast<DWORD>(file.size());
        dialog.lpstrDefExt = L"csv";
        dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                       OFN_NOCHANGEDIR;
        if (!GetSaveFileNameW(&dialog)) {
            return std::nullopt;
        }
        return FromWide(file.c_str());
    }

    bool RequestDeferredWork() override {
        return PostMessageW(hwnd_, kDeferredWorkMessage, 0, 0) != FALSE;
    }
    bool ScheduleDeferredWork(std::chrono::milliseconds delay) override {
        return ::SetTimer(hwnd_, kDeferredWorkTimer, static_cast<UINT>(delay.count()), nullptr) !=
               0;
    }

  private:
    // The control's window, found once: the dialog's controls live as long as it does, and each
    // GetDlgItem lists the dialog's children anew (under Wine, a trip to its server).
    HWND Item(int id) const {
        if (const auto known = items_.find(id); known != items_.end()) {
            return known->second;
        }
        HWND item = GetDlgItem(hwnd_, id);
        if (item != nullptr) {
            items_.emplace(id, item);
        }
        return item;
    }

    const HWND hwnd_;
    mutable std::unordered_map<int, HWND> items_;
    PAINTSTRUCT paint_{};
};

}  // namespace

// What the dialog procedure finds behind a dialog window: its sink and its DialogWindow.
struct DialogBinding {
    afx::DialogSink& sink;
    std::unique_ptr<Win32DialogWindow> window;
    bool modal = false;
    // A modeless window of the program's own: the binding goes with the window.
    bool ownedByWindow = false;
};

namespace {

// Messages whose result the dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
        case WM_INITDIALOG:
        case WM_QUERYDRAGICON:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return true;
        default:
            return false;
    }
}

// Keyboard navigation (Tab, Esc, Enter) in our modeless dialogs. The modal loop that runs them
// is another dialog's, and its IsDialogMessage offers every message to this thread's message
// filter first: the filter hands the modeless dialog's own messages to its IsDialogMessage.
thread_local HHOOK modelessKeyboardFilter = nullptr;
thread_local int modelessDialogCount = 0;
thread_local bool filteringForModeless = false;

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

bool IsOwnModelessDialog(HWND window) {
    if (window == nullptr ||
        reinterpret_cast<DLGPROC>(GetWindowLongPtrW(window, DWLP_DLGPROC)) != &DialogProc) {
        return false;
    }
    const auto* binding = reinterpret_cast<DialogBinding*>(GetWindowLongPtrW(window, DWLP_USER));
    return binding != nullptr && binding->ownedByWindow;
}

LRESULT CALLBACK ModelessKeyboardFilter(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && !filteringForModeless && message != nullptr) {
        HWND dialog = GetAncestor(message->hwnd, GA_ROOT);
        if (IsOwnModelessDialog(dialog)) {
            // IsDialogMessage calls the filter again: this flag keeps that call out.
            filteringForModeless = true;
            const BOOL handled = IsDialogMessageW(dialog, message);
            filteringForModeless = false;
            if (handled) {
                return TRUE;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void RememberModelessDialog() {
    if (modelessDialogCount++ == 0) {
        modelessKeyboardFilter =
            SetWindowsHookExW(WH_MSGFILTER, ModelessKeyboardFilter, nullptr, GetCurrentThreadId());
    }
}

void ForgetModelessDialog() {
    if (--modelessDialogCount == 0 && modelessKeyboardFilter != nullptr) {
        UnhookWindowsHookEx(modelessKeyboardFilter);
        modelessKeyboardFilter = nullptr;
    }
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* binding = reinterpret_cast<DialogBinding*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        binding->window = std::make_unique<Win32DialogWindow>(hwnd);
        if (binding->modal) {
            innermostModalDialog = hwnd;
        }
        binding->sink.AttachWindow(binding->window.get());
    }
    auto* binding = reinterpret_cast<DialogBinding*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (binding == nullptr) {
        return FALSE;  // messages before WM_INITDIALOG get the default handling
    }
    if (message == kDeferredWorkMessage) {
        binding->sink.OnDeferredWork();
        return TRUE;
    }
    if (message == WM_TIMER && wParam == kDeferredWorkTimer) {
        KillTimer(hwnd, kDeferredWorkTimer);
        binding->sink.OnDeferredWork();
        return TRUE;
    }

    // Windows sends the command of an item of a submenu of the system menu as a system command,
    // as it does the system menu's own; Wine sends it as a menu's command.
    if (message == WM_COMMAND && lParam == 0 && HIWORD(wParam) == 0 &&
        binding->window->IsSystemSubmenuCommand(LOWORD(wParam))) {
        message = WM_SYSCOMMAND;
        wParam = LOWORD(wParam);
    }

    bool handled = false;
    const std::intptr_t result = binding->sink.OnMessage(message, wParam, lParam, handled);

    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        binding->sink.DetachWindow();
        binding->window.reset();
        if (binding->ownedByWindow) {
            delete binding;
            ForgetModelessDialog();
        }
        return FALSE;
    }
    if (!handled) {
        // The default for WM_INITDIALOG is TRUE: the dialog manager gives the focus to the first
        // tab stop. For everything else FALSE hands the message to DefDlgProc.
        return message == WM_INITDIALOG ? TRUE : FALSE;
    }
    if (ReturnsResultDirectly(message)) {
        return result;
    }
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace

std::intptr_t Win32UiPort::RunModal(const afx::DialogSpec& spec, afx::DialogSink& sink) {
    const DialogTemplate dialogTemplate(spec);
    DialogBinding binding{sink, nullptr, true};
    HWND owner = innermostModalDialog;
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(), owner, DialogProc,
                                reinterpret_cast<LPARAM>(&binding));
    innermostModalDialog = owner;
    return result;
}

bool Win32UiPort::CreateModeless(const afx::DialogSpec& spec, afx::DialogSink& sink,
                                 afx::DialogWindow& owner) {
    const DialogTemplate dialogTemplate(spec);
    auto binding = std::make_unique<DialogBinding>(sink, nullptr, false, false);
    HWND hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(),
                                           static_cast<Win32DialogWindow&>(owner).Handle(),
                                           DialogProc, reinterpret_cast<LPARAM>(binding.get()));
    if (hwnd == nullptr) {
        return false;
    }
    // From now on the window owns its binding: WM_NCDESTROY deletes it.
    binding->ownedByWindow = true;
    binding.release();
    RememberModelessDialog();
    return true;
}

bool Win32UiPort::InitCommonControls(std::uint32_t classes) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = classes;
    return InitCommonControlsEx(&controls) != FALSE;
}

void Win32UiPort::RegisterApplicationRestart() {
    // After a crash or a hang only: a restart after an update's reboot would greet whatever board
    // is plugged in, with nobody at the program. Best effort: a program that cannot be restarted
    // runs just the same.
    ::RegisterApplicationRestart(nullptr, RESTART_NO_PATCH | RESTART_NO_REBOOT);
}

std::u16string Win32UiPort::LoadStringResource(unsigned id) {
    const wchar_t* text = nullptr;
    // With a zero buffer size LoadStringW hands out the read-only resource text itself.
    const int length =
        LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) {
        return {};
    }
    return FromWide(std::wstring_view(text, static_cast<std::size_t>(length)));
}

afx::IconHandle Win32UiPort::LoadIconResource(int id) {
    return reinterpret_cast<afx::IconHandle>(
        LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id)));
}

afx::IconHandle Win32UiPort::LoadSmallIconResource(int id) {
    // The icon's own small image, where LoadIconW would give the large one for the system to
    // shrink. Shared, as LoadIconW's are, so nothing has to destroy it.
    return reinterpret_cast<afx::IconHandle>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

afx::Size Win32UiPort::SystemIconSize() const {
    return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
}

ModelessDialog::ModelessDialog(const afx::DialogSpec& spec, afx::DialogSink& sink, HWND owner)
    : binding_(std::make_unique<DialogBinding>(sink, nullptr, false, false)) {
    const DialogTemplate dialogTemplate(spec);
    hwnd_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(), owner,
                                       DialogProc, reinterpret_cast<LPARAM>(binding_.get()));
}

ModelessDialog::~ModelessDialog() {
    if (binding_->window != nullptr) {
        DestroyWindow(hwnd_);
    }
}

}  // namespace win32
