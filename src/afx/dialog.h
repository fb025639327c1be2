#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "afx/control_update_queue.h"
#include "afx/dialog_spec.h"
#include "afx/message_map.h"
#include "afx/ui_port.h"

namespace afx {

class CDataExchange;
class CDialog;

// The window's system menu, as GetSystemMenu hands it out.
class CMenu {
  public:
    explicit CMenu(DialogWindow& window) : m_window(window) {}
    void AppendMenu(unsigned flags, unsigned id = 0, std::u16string_view text = {});
    // The submenu named `text` shows `items`; with none it is taken away.
    void SetSubmenu(std::u16string_view text, const std::vector<MenuItem>& items);

  private:
    DialogWindow& m_window;
};

// A paint context for the span of one paint request.
class CPaintDC {
  public:
    explicit CPaintDC(CDialog* dialog);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    PaintContext GetSafeHdc() const { return m_context; }
    void DrawIcon(int x, int y, IconHandle icon);

  private:
    DialogWindow& m_window;
    PaintContext m_context;
};

// A modal dialog built from a template, with message-map dispatch and data exchange.
class CDialog : public DialogSink {
  public:
    explicit CDialog(const DialogSpec& spec);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog until EndDialog; returns its result, or -1 when it could not be created.
    std::intptr_t DoModal();
    void EndDialog(std::intptr_t result);
    // Opens the dialog as a modeless window owned by `owner`'s window; false when it could not
    // be created. DestroyWindow closes it; the object may then be created again.
    bool Create(CDialog& owner);
    void DestroyWindow();
    void BringWindowToTop();
    void Invalidate();
    drawing::Rect GetDlgItemRect(int id) const;
    bool UpdateData(bool saveAndValidate = true);

    // Controls by id; each is a no-op (or returns an empty value) while no window exists.
    void SetDlgItemText(int id, std::u16string_view text);
    std::u16string GetDlgItemText(int id) const;
    void CheckDlgButton(int id, int state);
    int IsDlgButtonChecked(int id) const;
    void EnableDlgItem(int id, bool enable);
    int ListAddString(int id, std::u16string_view text);
    int ListSetCurSel(int id, int index);
    int ListGetCurSel(int id) const;

    // Control changes asked for from any thread: handed over to the UI thread without waiting,
    // applied there between messages in arrival order, dropped once the window is gone.
    void PostDlgItemText(int id, std::u16string_view text);
    void PostCheckDlgButton(int id, int state);
    // Each (checkbox, state) as PostCheckDlgButton, handed over at once.
    void PostCheckDlgButtons(std::span<const std::pair<int, int>> checks);
    // UI thread: forgets the posted changes not yet applied, but those to the `kept` controls,
    // as when what posted them is gone.
    void DropPendingControlChanges(std::initializer_list<int> kept);
    // Any thread: grows each time posted changes are taken to be applied or are dropped. While it
    // stays as read before a post, that post is still pending: the same again changes nothing.
    std::uint64_t PostedChangesGeneration() const { return m_pendingUpdates.Generation(); }

    bool SetTimer(std::uintptr_t timerId, unsigned periodMs);
    bool KillTimer(std::uintptr_t timerId);
    CMenu* GetSystemMenu(bool revert);
    bool IsIconic() const;
    Size GetClientSize() const;
    int GetDpi() const;
    std::intptr_t SendMessage(unsigned message, std::uintptr_t wParam = 0,
                              std::intptr_t lParam = 0);
    bool HasWindow() const { return m_window != nullptr; }
    DialogWindow& Window() const { return *m_window; }

  protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // Base handling of messages that a derived class maps: each hands the message on to the
    // window system's default handling.
    void OnSysCommand(unsigned nID, std::intptr_t lParam);
    void OnPaint();
    void OnDestroy();
    void OnTimer(std::uintptr_t nIDEvent);
    void OnEndSession(bool bEnding);
    void OnDpiChanged();
    void OnShowWindow(bool bShow, unsigned nStatus);
    void Default();

    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;

  private:
    // DialogSink
    void AttachWindow(DialogWindow* window) override;
    std::intptr_t OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                            bool& handled) override;
    void OnDeferredWork() override;
    void DetachWindow() override;

    const MessageMapEntry* FindEntry(unsigned message, unsigned notifyCode, int id) const;
    void AddInitialListItems();

    const DialogSpec& m_spec;
    DialogWindow* m_window = nullptr;
    bool* m_defaultRequested = nullptr;  // set by Default() for the message being handled
    std::optional<CMenu> m_systemMenu;
    ControlUpdateQueue m_pendingUpdates;
};

// The dialog base class that the program's dialogs derive from.
class CDialogEx : public CDialog {
  public:
    using CDialog::CDialog;
};

}  // namespace afx
