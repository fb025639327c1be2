/*
 * Builds a dialog of Qt widgets from a template and joins it to the dialog manager it inherits
 * from. Qt's clicks, keys, timers, paint and resize events go into the manager through its Deliver
 * calls, and the manager's requests come back as overrides that act on the widgets. The
 * constructor creates the widgets in template order, and their index there also finds their entry
 * in the template. Run or Open then initialises the dialog and shows it unless it has already
 * ended. Several notifications are queued, so that the Qt handler that raised them returns first.
 */
#include "platform/qt/dialog_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <functional>
#include <utility>

#include "platform/qt/canvas_qt.h"
#include "platform/qt/dialog_font_qt.h"
#include "platform/qt/ui_qt.h"

namespace qtui {

namespace w = afx::win;

namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt hands out a number that no other registered event has, so event() can't mistake a foreign
// event for deferred work.
const QEvent::Type kDeferredWorkEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A drop-down list that tells its dialog when the dropped list closes, after the list has
// settled the selection, as the close-up notification finds it on Windows.
class CloseUpComboBox final : public QComboBox {
  public:
    CloseUpComboBox(QWidget* parent, std::function<void()> onCloseUp)
        : QComboBox(parent), m_onCloseUp(std::move(onCloseUp)) {}

    void hidePopup() override {
        // Read before the base class closes the list, since afterwards the view is hidden in
        // either case. Without the test, a hidePopup call on a closed list would send a
        // notification too.
        const bool dropped = view()->isVisible();
        QComboBox::hidePopup();
        if (dropped) {
            QMetaObject::invokeMethod(this, m_onCloseUp, Qt::QueuedConnection);
        }
    }

  private:
    std::function<void()> m_onCloseUp;
};

// A push-like checkbox. Fusion draws a checked one barely darker than an unchecked one, where
// Windows colours it plainly: checked, it takes the palette's highlight, so that a pin's
// direction and level show at a glance in a light theme and a dark one alike.
class ToggleButton final : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        if (isChecked()) {
            // Taken from the active group whatever the state of the widget, so that the colour
            // stays when the window loses the focus or the toggle is disabled.
            const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
            QColor text = palette().color(QPalette::Active, QPalette::HighlightedText);
            // A disabled toggle (the level of an input pin) keeps its colour; its text fades
            // halfway into it, as a disabled text does.
            if (!isEnabled()) {
                text.setRgbF((text.redF() + highlight.redF()) / 2,
                             (text.greenF() + highlight.greenF()) / 2,
                             (text.blueF() + highlight.blueF()) / 2);
            }
            // Only this style option's palette changes. The widget keeps its own, so an unchecked
            // toggle is drawn like an ordinary button.
            option.palette.setColor(QPalette::Button, highlight);
            option.palette.setColor(QPalette::ButtonText, text);
        }
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

// The edit box's lines end in CR LF on Windows; a Qt text box keeps LF alone.
QString FromWindowsLines(std::u16string_view text) {
    return ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Expects lines that end in LF alone, as toPlainText gives them: a CR LF already in the text would
// come out as CR CR LF. The parameter is a copy, so the replacement in place doesn't reach the
// caller.
std::u16string ToWindowsLines(QString text) {
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdU16String();
}

}  // namespace

// The order of the steps counts: the font must be set before the base units are measured, and the
// base units must be known before the client area and the controls can be sized.
QtDialog::QtDialog(const afx::DialogSpec& spec, afx::DialogSink& sink, QtUiPort& port,
                   QWidget* owner)
    : QDialog(owner), DialogManager(spec, sink), m_port(port) {
    setWindowTitle(ToQString(spec.caption));
    // An application window has its own task bar button: a window of its own, not a dialog.
    Qt::WindowFlags flags = (spec.exStyle & w::kWsExAppWindow) ? Qt::Window : Qt::Dialog;
    // CustomizeWindowHint turns off Qt's default title bar hints, so the close and minimise
    // buttons are requested only where the template's style has them.
    flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (spec.style & w::kWsSysMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (spec.style & w::kWsMinimizeBox) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    setWindowFlags(flags);
    setFont(DialogFont(spec));

    const QFontMetrics metrics(font());
    m_baseUnits = BaseUnitsFromFont(metrics.horizontalAdvance(ToQString(kBaseUnitAlphabet)),
                                    metrics.height());
    // With base units of 7 by 15, a template of 200 by 100 dialog units becomes 350 by 188 pixels:
    // 200 * 7 / 4 = 350, and 100 * 15 / 8 = 187.5 is rounded up.
    const PixelRect client = DialogUnitsToPixels(m_baseUnits, 0, 0, spec.cx, spec.cy);
    if (spec.style & w::kWsThickFrame) {
        resize(client.width, client.height);
    } else {
        setFixedSize(client.width, client.height);
    }

    // Each control adds exactly one widget to m_controls, so an index there is also the index in
    // Spec().controls. SpecOf depends on this.
    for (const afx::ControlSpec& control : spec.controls) {
        QWidget* widget = CreateControl(control);
        widget->setProperty(kControlIdProperty, control.id);
        widget->setProperty(kTemplateIndexProperty, static_cast<int>(m_controls.size()));
        widget->setEnabled((control.style & w::kWsDisabled) == 0);
        widget->setHidden((control.style & w::kWsVisible) == 0);
        m_controls.push_back(widget);
        // emplace leaves an existing entry alone: when two controls share an id, the later one is
        // still reached by its index, but not through Find.
        m_controlsById.emplace(control.id, widget);
    }

    auto* windowMenuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(windowMenuKey, &QShortcut::activated, this,
            [this] { ShowWindowMenu(mapToGlobal(QPoint(0, 0))); });
}

QtDialog::~QtDialog() = default;

// The dialog is the parent of each widget and so deletes it. Icons and drop-down lists return
// early, because their size doesn't come from the template's rectangle; the others leave the
// switch and get that rectangle and their focus policy at the end.
QWidget* QtDialog::CreateControl(const afx::ControlSpec& spec) {
    const PixelRect rect = DialogUnitsToPixels(m_baseUnits, spec.x, spec.y, spec.cx, spec.cy);
    const QString text = ToQString(spec.text);
    const bool tabStop = (spec.style & w::kWsTabStop) != 0;
    const int id = spec.id;
    QWidget* widget = nullptr;

    switch (spec.controlClass) {
        case afx::ControlClass::Button: {
            const std::uint32_t type = spec.style & w::kBsTypeMask;
            if (type == w::kBsGroupBox) {
                auto* box = new QGroupBox(text, this);
                // Windows draws a group box behind the controls inside it and lets clicks
                // through to them.
                box->setAttribute(Qt::WA_TransparentForMouseEvents);
                box->lower();
                widget = box;
                break;
            }
            QAbstractButton* button = nullptr;
            if (type == w::kBsAutoCheckBox && !(spec.style & w::kBsPushLike)) {
                button = new QCheckBox(text, this);
            } else {
                auto* pushButton = type == w::kBsAutoCheckBox ? new ToggleButton(text, this)
                                                              : new QPushButton(text, this);
                // Enter is routed by the dialog, as the dialog manager routes it.
                pushButton->setAutoDefault(false);
                pushButton->setDefault(type == w::kBsDefPushButton);
                pushButton->setCheckable(type == w::kBsAutoCheckBox);
                button = pushButton;
            }
            // Qt emits clicked after it has toggled a checkable button, so GetCheck already gives
            // the new state when the command arrives. A change made by SetCheck doesn't emit
            // clicked and therefore sends no command.
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { DeliverCommand(id, w::kBnClicked); });
            widget = button;
            break;
        }
        case afx::ControlClass::Edit: {
            const bool readOnly = (spec.style & w::kEsReadOnly) != 0;
            const bool border = (spec.style & w::kWsBorder) != 0;
            if (spec.style & w::kEsMultiLine) {
                auto* edit = new QPlainTextEdit(text, this);
                edit->setReadOnly(readOnly);
                edit->setLineWrapMode(QPlainTextEdit::NoWrap);
                edit->setVerticalScrollBarPolicy(
                    (spec.style & w::kWsVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                edit->setHorizontalScrollBarPolicy(
                    (spec.style & w::kWsHScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
                // As narrow as a Windows edit box's margins, so the lines it was sized for fit.
                edit->document()->setDocumentMargin(1);
                if (!border) {
                    edit->setFrameShape(QFrame::NoFrame);
                }
                widget = edit;
            } else {
                auto* edit = new QLineEdit(text, this);
                edit->setReadOnly(readOnly);
                edit->setFrame(border);
                widget = edit;
            }
            break;
        }
        case afx::ControlClass::Static: {
            auto* label = new QLabel(this);
            if (spec.iconResource != 0) {
                const afx::Size size = m_port.SystemIconSize();
                label->setPixmap(m_port.Icon(m_port.LoadIconResource(spec.iconResource))
                                     .pixmap(size.cx, size.cy));
                // The template gives an icon its position, but the size is the system's icon size.
                label->setGeometry(rect.x, rect.y, size.cx, size.cy);
                return label;
            }
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // A left-aligned static text breaks its lines between words, as on Windows.
            label->setWordWrap(true);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            widget = label;
            break;
        }
        case afx::ControlClass::ComboBox: {
            auto* list =
                new CloseUpComboBox(this, [this, id] { DeliverCommand(id, w::kCbnCloseUp); });
            // The template's height includes the dropped list; the field is as tall as Qt
            // draws it.
            list->setGeometry(rect.x, rect.y, rect.width, list->sizeHint().height());
            // StrongFocus takes the focus from Tab and from a click, ClickFocus from a click
            // alone. Neither takes it from the mouse wheel, as a Qt drop-down list otherwise
            // would.
            list->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            return list;
        }
        case afx::ControlClass::ScrollBar:
            widget =
                new QScrollBar((spec.style & w::kSbsVert) ? Qt::Vertical : Qt::Horizontal, this);
            break;
    }
    widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
    if (spec.controlClass != afx::ControlClass::Static) {
        widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
    return widget;
}

std::intptr_t QtDialog::Run() {
    Initialise(Kind::Modal);
    // Initialise can leave the dialog already ended. exec must then be skipped, since a done()
    // call made before the loop starts doesn't stop it.
    if (!Ended()) {
        exec();
    }
    TearDown();
    return Result();
}

void QtDialog::Open() {
    // The template's position counts from the owner's client area, as on Windows.
    if (QWidget* owner = parentWidget()) {
        const PixelRect position = DialogUnitsToPixels(m_baseUnits, Spec().x, Spec().y, 0, 0);
        // With base units of 7 by 15, a template position of 20, 16 puts the dialog 35 pixels
        // right of and 30 below the top left corner of the owner's client area.
        move(owner->mapToGlobal(QPoint(position.x, position.y)));
    }
    Initialise(Kind::Modeless);
    if (!Ended()) {
        show();
    }
}

void QtDialog::LeaveMessageLoop() {
    // Hides the dialog and makes exec return. The 0 is not the dialog's result: Run ignores what
    // exec returns and asks the manager's Result.
    done(0);
}

void QtDialog::DestroyOwnedWindows() {
    // The search returns a list of its own, so the loop doesn't walk the live list of children
    // while Destroy may be changing it.
    for (QtDialog* owned : findChildren<QtDialog*>(Qt::FindDirectChildrenOnly)) {
        owned->Destroy();
    }
}

void QtDialog::ReleaseNativeWindow() {
    hide();
    // The deletion waits for the event loop, so a handler of this dialog that is still running can
    // return into a live object. The dialog must have been created with new.
    deleteLater();
}

// Gives null for an unknown id. The item methods rely on qobject_cast passing that null on:
// setters then do nothing, and getters return an empty, unchecked, disabled or error value.
QWidget* QtDialog::Find(int id) const {
    const auto found = m_controlsById.find(id);
    return found == m_controlsById.end() ? nullptr : found->second;
}

// Compares widgets and not ids, since ids may repeat. Null, or a widget that isn't itself a
// template control, gives null.
const afx::ControlSpec* QtDialog::SpecOf(const QWidget* widget) const {
    for (std::size_t index = 0; index < m_controls.size(); ++index) {
        if (m_controls[index] == widget) {
            return &Spec().controls[index];
        }
    }
    return nullptr;
}

bool QtDialog::CanTakeFocus(std::size_t index) const {
    // isHidden and not isVisible: until the dialog is shown its children all count as not visible,
    // but isHidden already tells which of them the template or the program has hidden.
    return m_controls[index]->isEnabled() && !m_controls[index]->isHidden();
}

void QtDialog::TakeFocus(std::size_t index) {
    m_controls[index]->setFocus(Qt::OtherFocusReason);
}

const afx::ControlSpec* QtDialog::FocusedControl() const {
    // focusWidget names the child that holds the focus within this dialog, even while another
    // window is active.
    return SpecOf(focusWidget());
}

void QtDialog::DefaultWindowHandling(unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam) {
    // Windows keeps the low four bits of a system command for itself, so they are masked off
    // before comparing: 0xF022 counts as 0xF020.
    if (message == w::kWmSysCommand && (wParam & 0xFFF0) == w::kScMinimize) {
        showMinimized();
    } else if (message == w::kWmSysCommand && (wParam & 0xFFF0) == w::kScRestore) {
        showNormal();
    } else if (message == w::kWmSetIcon) {
        setWindowIcon(m_port.Icon(static_cast<afx::IconHandle>(lParam)));
    }
}

bool QtDialog::event(QEvent* event) {
    if (event->type() == kDeferredWorkEvent) {
        DeliverDeferredWork();
        return true;
    }
    // The base class hands the other events to their handlers, such as keyPressEvent and
    // timerEvent below, so they all have to go through here.
    return QDialog::event(event);
}

void QtDialog::keyPressEvent(QKeyEvent* event) {
    // Enter on the numeric keypad carries KeypadModifier, which is removed so that it counts as
    // plain. With Shift, Ctrl or Alt held, the key goes to the general handling instead.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        DeliverEnterKey();
    } else if (plain && event->key() == Qt::Key_Escape) {
        DeliverEscapeKey();
    } else {
        // Not QDialog's: it would press its own default button and reject by itself.
        QWidget::keyPressEvent(event);
    }
}

void QtDialog::closeEvent(QCloseEvent* event) {
    // The close box is a system command; the program decides whether the dialog ends.
    event->ignore();
    // Queued, so that whatever the program does in answer, even destroying the dialog, happens
    // after Qt has finished with the close event.
    QMetaObject::invokeMethod(
        this, [this] { DeliverSystemCommand(w::kScClose, 0); }, Qt::QueuedConnection);
}

void QtDialog::contextMenuEvent(QContextMenuEvent* event) {
    ShowWindowMenu(event->globalPos());
}

void QtDialog::ShowWindowMenu(const QPoint& globalPosition) {
    if (SystemMenuModel().Empty() || Ended()) {
        return;
    }
    // Built anew at each opening, so it shows the entries and check marks of that moment, and
    // deleted when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const afx::MenuEntry& entry : SystemMenuModel().Entries()) {
        // Submenus are tested first, so an entry that has items isn't taken for a separator even
        // if its command is 0.
        if (!entry.submenu.empty()) {
            QMenu* submenu = menu->addMenu(ToQString(entry.text));
            for (const afx::MenuItem& item : entry.submenu) {
                AddWindowMenuAction(*submenu, item.command, item.text, item.checked);
            }
        } else if (entry.command == 0) {
            menu->addSeparator();
        } else {
            AddWindowMenuAction(*menu, entry.command, entry.text, false);
        }
    }
    menu->popup(globalPosition);
}

void QtDialog::AddWindowMenuAction(QMenu& menu, unsigned command, std::u16string_view text,
                                   bool checked) {
    QAction* action = menu.addAction(ToQString(text));
    // An unchecked item isn't made checkable, so it shows no empty box. A click on a checked one
    // flips the mark in this menu alone; the next menu takes it from the model again.
    action->setCheckable(checked);
    action->setChecked(checked);
    // The command arrives after the menu has gone, as a posted system command does.
    connect(action, &QAction::triggered, this, [this, command] {
        QMetaObject::invokeMethod(
            this, [this, command] { DeliverSystemCommand(command, 0); }, Qt::QueuedConnection);
    });
}

void QtDialog::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_deferredWorkTimer) {
        // Qt's timers repeat, but deferred work is due once, so the timer is stopped first. The id
        // is cleared before the delivery because the work may call ScheduleDeferredWork, whose new
        // id would otherwise be wiped out.
        killTimer(m_deferredWorkTimer);
        m_deferredWorkTimer = 0;
        DeliverDeferredWork();
        return;
    }
    DeliverNativeTimer(event->timerId());
}

void QtDialog::paintEvent(QPaintEvent*) {
    // The flag lets BeginPaint and PaintCanvas work for the length of this call. A painter opened
    // by BeginPaint must be closed with EndPaint before the call returns, since Qt requires
    // painting to end within the paint event.
    m_painting = true;
    DeliverPaint();
    m_painting = false;
}

void QtDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Qt sends the event after the widget has taken its new size, so width and height are already
    // the new ones.
    DeliverResize({width(), height()});
}

void QtDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt also sends show and hide events when the window system restores or minimises the window,
    // so this can be delivered more than once in a dialog's life.
    DeliverShowWindow(true, 0);
}

void QtDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    DeliverShowWindow(false, 0);
}

// The widget's class decides how the text is set; QAbstractButton covers push buttons, check boxes
// and toggles alike. Drop-down lists and scroll bars have no branch, so for them the call does
// nothing.
void QtDialog::SetItemText(int id, std::u16string_view text) {
    QWidget* control = Find(id);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(ToQString(text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(ToQString(text));
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(ToQString(text));
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        edit->setPlainText(FromWindowsLines(text));
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
        box->setTitle(ToQString(text));
    }
}

std::u16string QtDialog::GetItemText(int id) const {
    QWidget* control = Find(id);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text().toStdU16String();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text().toStdU16String();
    }
    if (auto* line = qobject_cast<QLineEdit*>(control)) {
        return line->text().toStdU16String();
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        // Undoes the conversion of SetItemText: "a\r\nb" is kept as "a\nb" and comes back as
        // "a\r\nb".
        return ToWindowsLines(edit->toPlainText());
    }
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        return box->title().toStdU16String();
    }
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        return list->currentText().toStdU16String();
    }
    return {};
}

// A state other than kBstChecked clears the mark. Ordinary push buttons aren't checkable and are
// left alone.
void QtDialog::SetCheck(int id, int state) {
    if (auto* button = qobject_cast<QAbstractButton*>(Find(id)); button && button->isCheckable()) {
        button->setChecked(state == w::kBstChecked);
    }
}

int QtDialog::GetCheck(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(Find(id));
    return button != nullptr && button->isChecked() ? w::kBstChecked : w::kBstUnchecked;
}

void QtDialog::EnableItem(int id, bool enable) {
    if (QWidget* control = Find(id)) {
        control->setEnabled(enable);
    }
}

bool QtDialog::IsItemEnabled(int id) const {
    const QWidget* control = Find(id);
    // Also false while the dialog itself is disabled, since in Qt a child follows its parent.
    return control != nullptr && control->isEnabled();
}

int QtDialog::ListAddString(int id, std::u16string_view text) {
    auto* list = qobject_cast<QComboBox*>(Find(id));
    if (list == nullptr) {
        return w::kCbErr;
    }
    list->addItem(ToQString(text));
    return list->count() - 1;
}

int QtDialog::ListSetCurSel(int id, int index) {
    auto* list = qobject_cast<QComboBox*>(Find(id));
    if (list == nullptr || index >= list->count()) {
        return w::kCbErr;
    }
    // In a list of three, index 3 is refused above and the selection stays. A negative index
    // clears the selection and still returns kCbErr, as CB_SETCURSEL does on Windows.
    list->setCurrentIndex(index < 0 ? -1 : index);
    return index < 0 ? w::kCbErr : index;
}

int QtDialog::ListGetCurSel(int id) const {
    const auto* list = qobject_cast<const QComboBox*>(Find(id));
    // With nothing selected, currentIndex gives -1, which is also the value of CB_ERR on Windows.
    return list != nullptr ? list->currentIndex() : w::kCbErr;
}

int QtDialog::StartNativeTimer(unsigned periodMs) {
    return startTimer(static_cast<int>(periodMs));
}

void QtDialog::StopNativeTimer(int nativeTimerId) {
    killTimer(nativeTimerId);
}

bool QtDialog::IsIconic() const {
    return isMinimized();
}

afx::Size QtDialog::ClientSize() const {
    return {width(), height()};
}

afx::PaintContext QtDialog::BeginPaint() {
    // Qt paints only inside a paint request.
    if (!m_painting || m_painter.has_value()) {
        return 0;
    }
    m_painter.emplace(this);
    // The context is a mere token: 1 means that m_painter is open, 0 that painting was refused. Qt
    // allows one active painter on a widget at a time, hence the test for an open one above.
    return 1;
}

void QtDialog::EndPaint(afx::PaintContext context) {
    // A context of 0 comes from a refused BeginPaint; ignoring it keeps a nested, refused call
    // from closing the painter that the outer one still uses.
    if (context != 0) {
        m_painter.reset();
    }
}

void QtDialog::DrawIcon(afx::PaintContext context, int x, int y, afx::IconHandle icon) {
    if (context != 0 && m_painter.has_value()) {
        const afx::Size size = m_port.SystemIconSize();
        m_port.Icon(icon).paint(&*m_painter, x, y, size.cx, size.cy);
    }
}

void QtDialog::PaintCanvas(const std::function<void(drawing::Canvas&)>& draw) {
    // Qt paints only inside a paint request.
    if (!m_painting || m_painter.has_value()) {
        return;
    }
    // A painter of its own, which ends when the function returns, so draw mustn't keep the canvas
    // for later. PaintCanvas draws nothing between BeginPaint and EndPaint.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QtCanvas canvas(painter);
    draw(canvas);
}

void QtDialog::Invalidate() {
    // Only asks for a repaint: the paint event comes later from the event loop, and Qt may merge
    // several requests into one.
    update();
}

drawing::Rect QtDialog::ItemRect(int id) const {
    const QWidget* control = Find(id);
    if (control == nullptr) {
        return {};
    }
    const QRect rect = control->geometry();
    // QRect::right() is the last pixel inside, one less than the edge wanted here, so the width is
    // added instead: left 10 and width 50 give 60, not 59.
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

void QtDialog::BringToFront() {
    // Raising alone wouldn't restore a minimised window.
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

std::optional<std::u16string> QtDialog::AskSaveFileName(std::u16string_view suggestedName) {
    // Qt's save dialog asks before it replaces an existing file.
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), ToQString(suggestedName),
                                     QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdU16String();
}

bool QtDialog::RequestDeferredWork() {
    // Returns at once, and event() delivers the work later. Qt takes ownership of the event, and
    // postEvent may be called from another thread, unlike startTimer in ScheduleDeferredWork.
    QCoreApplication::postEvent(this, new QEvent(kDeferredWorkEvent));
    return true;
}

bool QtDialog::ScheduleDeferredWork(std::chrono::milliseconds delay) {
    // One delay is pending at a time, and a new one replaces it: 500 ms followed at once by 100 ms
    // delivers the work once, after about 100 ms.
    if (m_deferredWorkTimer != 0) {
        killTimer(m_deferredWorkTimer);
    }
    m_deferredWorkTimer = startTimer(delay);
    return m_deferredWorkTimer != 0;
}

}  // namespace qtui
