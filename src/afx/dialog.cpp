/*
 * Implements dialogs on top of a DialogWindow that the UI port supplies. AttachWindow stores the
 * window and opens the update queue; from then on OnMessage receives each message, looks it up in
 * the message maps and runs the handler, while OnDeferredWork applies changes posted by other
 * threads. DetachWindow closes the queue and forgets the window. Methods that reach the window
 * through m_window test it first, so they may be called before creation and after destruction;
 * Window() does not, and needs an existing window.
 */
#include "afx/dialog.h"

#include "afx/data_exchange.h"

namespace afx {

namespace w = win;

void CMenu::AppendMenu(unsigned flags, unsigned id, std::u16string_view text) {
    if (flags & w::kMfSeparator) {
        m_window.AppendSystemMenuSeparator();
    } else {
        m_window.AppendSystemMenuItem(id, text);
    }
}

void CMenu::SetSubmenu(std::u16string_view text, const std::vector<MenuItem>& items) {
    m_window.SetSystemSubmenu(text, items);
}

// The dialog must have a window, since Window() dereferences the pointer. m_window is declared
// before m_context and so is set by the time BeginPaint is called on it; the destructor makes the
// matching EndPaint call.
CPaintDC::CPaintDC(CDialog* dialog)
    : m_window(dialog->Window()), m_context(m_window.BeginPaint()) {}

CPaintDC::~CPaintDC() {
    m_window.EndPaint(m_context);
}

void CPaintDC::DrawIcon(int x, int y, IconHandle icon) {
    m_window.DrawIcon(m_context, x, y, icon);
}

CDialog::CDialog(const DialogSpec& spec) : m_spec(spec) {}

CDialog::~CDialog() = default;

std::intptr_t CDialog::DoModal() {
    return GetUiPort().RunModal(m_spec, *this);
}

// Only asks the window to end; m_window stays set until DetachWindow, so the controls can still be
// reached meanwhile.
void CDialog::EndDialog(std::intptr_t result) {
    if (m_window != nullptr) {
        m_window->EndDialog(result);
    }
}

// The owner must already have its window, otherwise the port is not asked at all.
bool CDialog::Create(CDialog& owner) {
    return owner.m_window != nullptr && GetUiPort().CreateModeless(m_spec, *this, *owner.m_window);
}

void CDialog::DestroyWindow() {
    if (m_window != nullptr) {
        m_window->Destroy();
    }
}

void CDialog::BringWindowToTop() {
    if (m_window != nullptr) {
        m_window->BringToFront();
    }
}

void CDialog::Invalidate() {
    if (m_window != nullptr) {
        m_window->Invalidate();
    }
}

drawing::Rect CDialog::GetDlgItemRect(int id) const {
    return m_window != nullptr ? m_window->ItemRect(id) : drawing::Rect{};
}

// The exchange object lives only for this call, so an override of DoDataExchange must not keep the
// pointer. The base version moves nothing, and the result is true whatever the exchange did.
bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return true;
}

void CDialog::SetDlgItemText(int id, std::u16string_view text) {
    if (m_window != nullptr) {
        m_window->SetItemText(id, text);
    }
}

std::u16string CDialog::GetDlgItemText(int id) const {
    return m_window != nullptr ? m_window->GetItemText(id) : std::u16string();
}

void CDialog::CheckDlgButton(int id, int state) {
    if (m_window != nullptr) {
        m_window->SetCheck(id, state);
    }
}

int CDialog::IsDlgButtonChecked(int id) const {
    return m_window != nullptr ? m_window->GetCheck(id) : w::kBstUnchecked;
}

void CDialog::EnableDlgItem(int id, bool enable) {
    if (m_window != nullptr) {
        m_window->EnableItem(id, enable);
    }
}

int CDialog::ListAddString(int id, std::u16string_view text) {
    return m_window != nullptr ? m_window->ListAddString(id, text) : w::kCbErr;
}

int CDialog::ListSetCurSel(int id, int index) {
    return m_window != nullptr ? m_window->ListSetCurSel(id, index) : w::kCbErr;
}

int CDialog::ListGetCurSel(int id) const {
    return m_window != nullptr ? m_window->ListGetCurSel(id) : w::kCbErr;
}

void CDialog::PostDlgItemText(int id, std::u16string_view text) {
    m_pendingUpdates.PostText(id, text);
}

void CDialog::PostCheckDlgButton(int id, int state) {
    m_pendingUpdates.Post({id, ControlUpdateQueue::Property::Check, {}, state});
}

void CDialog::PostCheckDlgButtons(std::span<const std::pair<int, int>> checks) {
    m_pendingUpdates.PostChecks(checks);
}

void CDialog::DropPendingControlChanges(std::initializer_list<int> kept) {
    m_pendingUpdates.DropPending(kept);
}

bool CDialog::SetTimer(std::uintptr_t timerId, unsigned periodMs) {
    return m_window != nullptr && m_window->SetTimer(timerId, periodMs);
}

bool CDialog::KillTimer(std::uintptr_t timerId) {
    return m_window != nullptr && m_window->KillTimer(timerId);
}

CMenu* CDialog::GetSystemMenu(bool /*revert*/) {
    if (m_window == nullptr || !m_window->HasSystemMenu()) {
        return nullptr;
    }
    // Each call builds the menu object anew in the same storage. It refers to the current window,
    // so callers should fetch it when needed and not keep it past the window's life.
    m_systemMenu.emplace(*m_window);
    return &*m_systemMenu;
}

bool CDialog::IsIconic() const {
    return m_window != nullptr && m_window->IsIconic();
}

Size CDialog::GetClientSize() const {
    return m_window != nullptr ? m_window->ClientSize() : Size{};
}

int CDialog::GetDpi() const {
    return m_window != nullptr ? m_window->Dpi() : drawing::kDefaultDpi;
}

std::intptr_t CDialog::SendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    return m_window != nullptr ? m_window->SendMessageToSelf(message, wParam, lParam) : 0;
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::OnInitDialog() {
    // The lists are filled before the exchange, because DDX_CBIndex can only select an item that
    // is already there.
    AddInitialListItems();
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    // The members take the controls' contents before the dialog ends, while the window is still
    // there to be read.
    UpdateData(true);
    EndDialog(w::kIdOk);
}

void CDialog::OnCancel() {
    EndDialog(w::kIdCancel);
}

void CDialog::OnSysCommand(unsigned, std::intptr_t) {
    Default();
}
void CDialog::OnPaint() {
    Default();
}
void CDialog::OnDestroy() {
    Default();
}
void CDialog::OnTimer(std::uintptr_t) {
    Default();
}
void CDialog::OnEndSession(bool) {
    Default();
}
void CDialog::OnDpiChanged() {
    Default();
}
// The window system's own handling hides and shows an owned window with its owner.
void CDialog::OnShowWindow(bool, unsigned) {
    Default();
}

// Only records the wish: OnMessage turns it into handled = false once the handler returns. Outside
// a mapped handler the pointer is null and the call does nothing.
void CDialog::Default() {
    if (m_defaultRequested != nullptr) {
        *m_defaultRequested = true;
    }
}

// The root of the map chain: the null base ends FindEntry's outer loop, and the entry with message
// 0 ends its inner one.
const MessageMap* CDialog::GetThisMessageMap() {
    static const MessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const MessageMap map{nullptr, entries};
    return &map;
}

const MessageMap* CDialog::GetMessageMap() const {
    return GetThisMessageMap();
}

void CDialog::AttachWindow(DialogWindow* window) {
    m_window = window;
    m_pendingUpdates.SetTarget(window);
}

void CDialog::DetachWindow() {
    // The queue closes first. SetTarget takes its mutex, so a post already under way finishes with
    // the window pointer still valid, and later posts are dropped.
    m_pendingUpdates.SetTarget(nullptr);
    m_window = nullptr;
}

void CDialog::OnDeferredWork() {
    m_pendingUpdates.ApplyPending();
}

// Starts with the map that the virtual GetMessageMap returns and follows the base links, so a
// derived class's entry wins over its base's. A command must also match the notification code and
// fall in the id range: an entry for 200 to 210 takes 205 but not 211. Other messages match by
// number alone.
const MessageMapEntry* CDialog::FindEntry(unsigned message, unsigned notifyCode, int id) const {
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MessageMapEntry* entry = map->entries; entry->message != 0; ++entry) {
            if (entry->message != message) {
                continue;
            }
            if (message != w::kWmCommand ||
                (entry->notifyCode == notifyCode && id >= entry->firstId && id <= entry->lastId)) {
                return entry;
            }
        }
    }
    return nullptr;
}

std::intptr_t CDialog::OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                                 bool& handled) {
    handled = true;
    // Initialization goes straight to the virtual method, so a map entry for this message would
    // not be consulted.
    if (message == w::kWmInitDialog) {
        return OnInitDialog() ? 1 : 0;
    }
    // A command packs two values into wParam: 0x00050064 gives notification code 5 and id 100. For
    // other messages these are meaningless, and FindEntry ignores them.
    const unsigned notifyCode = static_cast<unsigned>((wParam >> 16) & 0xFFFF);
    const int id = static_cast<int>(wParam & 0xFFFF);
    if (const MessageMapEntry* entry = FindEntry(message, notifyCode, id)) {
        bool defaultRequested = false;
        // A handler may cause another message to be handled before it returns. Saving and
        // restoring the pointer gives each nested message its own flag, so an inner Default() does
        // not mark the outer message.
        bool* outer = m_defaultRequested;
        m_defaultRequested = &defaultRequested;
        const std::intptr_t result = entry->thunk(*this, wParam, lParam);
        m_defaultRequested = outer;
        handled = !defaultRequested;
        return result;
    }
    // Reached only when no map entry took the command, so a dialog that maps OK or Cancel itself
    // replaces this fallback.
    if (message == w::kWmCommand && notifyCode == w::kBnClicked) {
        if (id == w::kIdOk) {
            OnOK();
            return 0;
        }
        if (id == w::kIdCancel) {
            OnCancel();
            return 0;
        }
    }
    handled = false;
    return 0;
}

// Items are added in the order the spec gives them. This needs the window, as ListAddString adds
// nothing without one.
void CDialog::AddInitialListItems() {
    for (const InitialListItems& list : m_spec.initialListItems) {
        for (std::u16string_view item : list.items) {
            ListAddString(list.controlId, item);
        }
    }
}

}  // namespace afx
