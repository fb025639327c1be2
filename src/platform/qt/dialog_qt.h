#pragma once

#include <QDialog>
#include <QPainter>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "afx/dialog_manager.h"
#include "platform/qt/dialog_units.h"

class QMenu;

namespace qtui {

class QtUiPort;

// Names of the properties that every control widget carries: its id and its place in the
// template, which is also the tab order.
inline constexpr char kControlIdProperty[] = "porvikControlId";
inline constexpr char kTemplateIndexProperty[] = "porvikTemplateIndex";

// A dialog built from its description with Qt widgets. What a person does (clicks, Enter and
// Esc, the list's close-up, the close box) and Qt's timers reach the dialog manager, which sends
// the sink the messages that Windows would. Linux has no system menu: the items that the program
// adds to it make the window menu, opened by a right click on the dialog, the Menu key or
// Shift+F10.
class QtDialog final : public QDialog, public afx::DialogManager {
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
    bool IsIconic() const override;
    afx::Size ClientSize() const override;
    // Qt scales its own pixels to the screen: the program's are always at 100 %.
    int Dpi() const override { return drawing::kDefaultDpi; }
    afx::PaintContext BeginPaint() override;
    void EndPaint(afx::PaintContext context) override;
    void DrawIcon(afx::PaintContext context, int x, int y, afx::IconHandle icon) override;
    void PaintCanvas(const std::function<void(drawing::Canvas&)>& draw) override;
    void Invalidate() override;
    drawing::Rect ItemRect(int id) const override;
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
    // ---- afx::DialogManager ----
    bool CanTakeFocus(std::size_t index) const override;
    void TakeFocus(std::size_t index) override;
    const afx::ControlSpec* FocusedControl() const override;
    void DefaultWindowHandling(unsigned message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
    void LeaveMessageLoop() override;
    void DestroyOwnedWindows() override;
    void ReleaseNativeWindow() override;
    int StartNativeTimer(unsigned periodMs) override;
    void StopNativeTimer(int nativeTimerId) override;

    QWidget* CreateControl(const afx::ControlSpec& spec);
    QWidget* Find(int id) const;
    const afx::ControlSpec* SpecOf(const QWidget* widget) const;
    void ShowWindowMenu(const QPoint& globalPosition);
    // The action sends its command as the system command it stands for.
    void AddWindowMenuAction(QMenu& menu, unsigned command, std::u16string_view text, bool checked);

    QtUiPort& m_port;
    DialogBaseUnits m_baseUnits;
    std::vector<QWidget*> m_controls;  // template order
    // The first control of each id, as a search in template order finds it.
    std::unordered_map<int, QWidget*> m_controlsById;
    int m_deferredWorkTimer = 0;        // Qt's id of the timer ScheduleDeferredWork set
    std::optional<QPainter> m_painter;  // while a paint request is being served
    bool m_painting = false;
};

}  // namespace qtui
