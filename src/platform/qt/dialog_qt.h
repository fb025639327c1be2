#pragma once

#include <QDialog>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "afx/menu_model.h"
#include "afx/ui_port.h"
#include "platform/qt/dialog_units.h"

class QMenu;

namespace qtui {

class QtUiPort;

// Names of the properties that every control widget carries: its id and its place in the
// template, which is also the tab order.
inline constexpr char kControlIdProperty[] = "porvikControlId";
inline constexpr char kTemplateIndexProperty[] = "porvikTemplateIndex";

// A dialog built from its description with Qt widgets. What a person does reaches the sink as
// the messages that the Windows dialog manager would send: clicks, Enter and Esc, the list's
// close-up, the close box, timers. Linux has no system menu: the items that the program adds to
// it make the window menu, opened by a right click on the dialog, the Menu key or Shift+F10.
class QtDialog final : public QDialog, public afx::DialogWindow {
  public:
    QtDialog(const afx::DialogSpec& spec, afx::DialogSink& sink, QtUiPort& port, QWidget* owner);
    ~QtDialog() override;

    // Initialises the dialog, runs it modally and returns the value given to EndDialog.
    std::intptr_t Run();
    // Initialises the dialog and shows it beside its owner without waiting; Destroy ends it and
    // deletes it once its events are done.
    void Open();

    DialogBaseUnits BaseUnits() const { return m_baseUnits; }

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
    void EndDialog(std::intptr_t result) override;
    bool SetTimer(std::uintptr_t timerId, unsigned periodMs) override;
    bool KillTimer(std::uintptr_t timerId) override;
    std::intptr_t SendMessageToSelf(unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam) override;
    bool HasSystemMenu() const override;
    void AppendSystemMenuSeparator() override;
    void AppendSystemMenuItem(unsigned command, std::u16string_view text) override;
    void SetSystemSubmenu(std::u16string_view text,
                          const std::vector<afx::MenuItem>& items) override;
    bool IsIconic() const override;
    afx::Size ClientSize() const override;
    // Qt scales its own pixels to the screen: the program's are always at 100 %.
    int Dpi() const override { return afx::kDefaultDpi; }
    afx::PaintContext BeginPaint() override;
    void EndPaint(afx::PaintContext context) override;
    void DrawIcon(afx::PaintContext context, int x, int y, afx::IconHandle icon) override;
    void PaintCanvas(const std::function<void(afx::Canvas&)>& draw) override;
    void Invalidate() override;
    afx::Rect ItemRect(int id) const override;
    void Destroy() override;
    void BringToFront() override;
    std::optional<std::u16string> AskSaveFileName(std::u16string_view suggestedName) override;
    bool RequestDeferredWork() override;
    bool ScheduleDeferredWork(std::chrono::milliseconds delay) override;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* CreateControl(const afx::ControlSpec& spec);
    QWidget* Find(int id) const;
    const afx::ControlSpec* SpecOf(const QWidget* widget) const;
    std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void DefaultHandling(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void Command(int id, unsigned notifyCode);
    void PressEnter();
    void FocusFirstTabStop();
    void ShowWindowMenu(const QPoint& globalPosition);
    // The action sends its command as the system command it stands for.
    void AddWindowMenuAction(QMenu& menu, unsigned command, std::u16string_view text, bool checked);
    void StopTimers();
    // Owned modeless dialogs go before their owner, as on Windows.
    void DestroyOwnedDialogs();

    const afx::DialogSpec& m_spec;
    afx::DialogSink& m_sink;
    QtUiPort& m_port;
    DialogBaseUnits m_baseUnits;
    std::vector<QWidget*> m_controls;  // template order
    // The first control of each id, as a search in template order finds it.
    std::unordered_map<int, QWidget*> m_controlsById;
    afx::MenuModel m_windowMenu;
    std::map<int, std::uintptr_t> m_timers;  // Qt's timer id -> the program's timer id
    int m_deferredWorkTimer = 0;             // Qt's id of the timer ScheduleDeferredWork set
    std::optional<QPainter> m_painter;       // while a paint request is being served
    bool m_painting = false;
    bool m_ended = false;
    bool m_detached = false;  // the sink has heard that the window is gone
    bool m_modeless = false;
    std::intptr_t m_result = 0;
};

}  // namespace qtui
