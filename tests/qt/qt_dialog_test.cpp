// The Qt window system on its own: the main dialog's template built as widgets, and what the
// dialog sends its sink when a person uses it (Enter, Esc, the close box, the list), run on
// Qt's offscreen platform with a sink that records every message.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "app/about_dialog_template.h"
#include "app/trend_dialog_template.h"
#include "panel/control_ids.h"
#include "panel/control_table.h"
#include "platform/qt/dialog_font_qt.h"
#include "platform/qt/dialog_qt.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/ui_qt.h"
#include "scripted_user.h"

namespace {

namespace w = afx::win;
using qt_test::Control;
using qt_test::ScriptedUser;

// Stand-ins in a sink's record for what is not a message: a deferred call, and a marker that a
// test sets off to see what came before and after it.
constexpr unsigned kDeferredWorkRecord = w::kWmApp + 1;
// Recorded tells entries apart by number alone, so the two record values must differ from each
// other and from the messages that a test filters on.
constexpr unsigned kMarkerRecord = w::kWmApp + 2;

// One command notification as unpacked from its wParam. The defaulted comparison lets a test
// compare a whole vector of them, which checks count, order and contents at once.
struct Command {
    int id;
    unsigned notifyCode;
    bool operator==(const Command&) const = default;
};

// Records what reaches a dialog and leaves every message to the window system's default
// handling. It fills the lists from the template when the dialog initialises.
class RecordingSink final : public afx::DialogSink {
  public:
    // The spec is kept by reference and read again when the dialog initialises, so it must outlive
    // the sink.
    explicit RecordingSink(const afx::DialogSpec& spec) : m_spec(spec) {}

    // The sink borrows the window and does not own it. The parameter hides the member of the same
    // name, hence `this->`.
    void AttachWindow(afx::DialogWindow* window) override { this->window = window; }
    // Every message is reported as unhandled, so what the tests see is the chain of messages that
    // default handling sets off. Paint requests are left out because their number and timing
    // depend on drawing, which would upset the exact comparisons of `messages`.
    std::intptr_t OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t,
                            bool& handled) override {
        handled = false;
        if (message != w::kWmPaint) {
            messages.push_back(message);
        }
        if (message == w::kWmInitDialog) {
            // The window must be attached before this message arrives, as it is used here without
            // a check. Each list ends up with item 0 selected, which is the starting point that
            // the drop-down test counts from.
            for (const afx::InitialListItems& list : m_spec.initialListItems) {
                for (std::u16string_view item : list.items) {
                    window->ListAddString(list.controlId, item);
                }
                window->ListSetCurSel(list.controlId, 0);
            }
        } else if (message == w::kWmCommand) {
            // The low 16 bits hold the control id and the high bits the notification code: a
            // wParam of 0x000103E9 gives id 0x03E9 (1001) and code 1.
            const Command command{static_cast<int>(wParam & 0xFFFF),
                                  static_cast<unsigned>(wParam >> 16)};
            commands.push_back(command);
            // Read while the command is being delivered, one entry per command, so a test can see
            // whether the selection had already changed at that moment and not merely some time
            // later.
            listSelectionAtCommand.push_back(window->ListGetCurSel(IDC_ADC_CHANNEL));
        }
        return 0;
    }
    void OnDeferredWork() override {
        // The thread shows where the call ran, and the record in `messages` shows when it came
        // relative to messages and markers.
        deferredWorkThreads.push_back(std::this_thread::get_id());
        messages.push_back(kDeferredWorkRecord);
    }
    // Clearing the pointer lets a test see that the window has let go of its sink. A test that
    // still needs the window after this point must have taken its own reference before.
    void DetachWindow() override { window = nullptr; }

    afx::DialogWindow* window = nullptr;
    std::vector<unsigned> messages;  // paint requests left out; deferred calls and markers in
    std::vector<Command> commands;
    std::vector<int> listSelectionAtCommand;
    std::vector<std::thread::id> deferredWorkThreads;

  private:
    const afx::DialogSpec& m_spec;
};

// Gives null both when no dialog is up and when the top one is of another type. OnDialog takes
// null as "not yet".
qtui::QtDialog* TopQtDialog() {
    return dynamic_cast<qtui::QtDialog*>(qt_test::TopDialog());
}

// Comparisons are made on UTF-8 strings, which gtest can print as text when they differ.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The length is passed along because a string view need not end in a null character.
std::string Utf8(std::u16string_view text) {
    return Utf8(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

// The control widgets of a dialog in template order.
std::vector<QWidget*> Controls(const QWidget& dialog) {
    // Only direct children are searched, so the inner widgets of a list or a log box do not turn
    // up. A direct child without the index property is not from the template and is skipped.
    std::vector<QWidget*> controls;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(qtui::kTemplateIndexProperty).isValid()) {
            controls.push_back(child);
        }
    }
    // The order of Qt's child list is not relied on, since raising or lowering a widget changes
    // it. The index property gives the template's order whatever the stacking.
    std::sort(controls.begin(), controls.end(), [](QWidget* a, QWidget* b) {
        return a->property(qtui::kTemplateIndexProperty).toInt() <
               b->property(qtui::kTemplateIndexProperty).toInt();
    });
    return controls;
}

// The widget's text as a person reads it, or nothing for a widget without one.
QString ShownText(const QWidget* control) {
    // The first matching type decides. QAbstractButton covers plain push buttons and toggles
    // alike.
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (auto* box = qobject_cast<const QGroupBox*>(control)) {
        return box->title();
    }
    if (auto* line = qobject_cast<const QLineEdit*>(control)) {
        return line->text();
    }
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(control)) {
        return edit->toPlainText();
    }
    // Lists and scroll bars end here with an empty string, so the comparison with the template
    // passes for them only if their template text is empty too.
    return {};
}

// Checks that a control became the right Qt class with the right behaviour. A failed ASSERT leaves
// just this function, so the caller still goes on to check the control's id, text and rectangle.
void ExpectKind(const QWidget* control, const afx::ControlSpec& spec) {
    // Button types are numbers in a shared field and not separate flags. On Windows a group box is
    // 7 and an automatic check box 3, so testing single bits would confuse the two; the masked
    // value is compared whole.
    const std::uint32_t buttonType = spec.style & w::kBsTypeMask;
    switch (spec.controlClass) {
        case afx::ControlClass::Button:
            if (buttonType == w::kBsGroupBox) {
                EXPECT_NE(qobject_cast<const QGroupBox*>(control), nullptr) << "group box";
            } else if (auto* button = qobject_cast<const QPushButton*>(control)) {
                // Toggles are checkable push buttons here, not QCheckBox widgets. Both properties
                // are compared in both directions, so an ordinary button must be neither checkable
                // nor default.
                EXPECT_EQ(button->isCheckable(), buttonType == w::kBsAutoCheckBox) << "toggle";
                EXPECT_EQ(button->isDefault(), buttonType == w::kBsDefPushButton) << "default";
            } else {
                ADD_FAILURE() << "not a push button";
            }
            break;
        case afx::ControlClass::Static:
            EXPECT_NE(qobject_cast<const QLabel*>(control), nullptr) << "label";
            break;
        case afx::ControlClass::Edit:
            // The two kinds of edit are unrelated Qt classes, so the style bit decides which one
            // to expect before the read-only state can be compared.
            if (spec.style & w::kEsMultiLine) {
                auto* edit = qobject_cast<const QPlainTextEdit*>(control);
                ASSERT_NE(edit, nullptr) << "multi-line edit";
                EXPECT_EQ(edit->isReadOnly(), (spec.style & w::kEsReadOnly) != 0);
                EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
            } else {
                auto* edit = qobject_cast<const QLineEdit*>(control);
                ASSERT_NE(edit, nullptr) << "single-line edit";
                EXPECT_EQ(edit->isReadOnly(), (spec.style & w::kEsReadOnly) != 0);
            }
            break;
        case afx::ControlClass::ComboBox: {
            auto* list = qobject_cast<const QComboBox*>(control);
            ASSERT_NE(list, nullptr) << "list";
            EXPECT_FALSE(list->isEditable());
            break;
        }
        case afx::ControlClass::ScrollBar: {
            auto* bar = qobject_cast<const QScrollBar*>(control);
            ASSERT_NE(bar, nullptr) << "scroll bar";
            EXPECT_EQ(bar->orientation(), Qt::Vertical);
            break;
        }
    }
}

// The next control that Tab reaches after `control`.
QWidget* NextTabStop(QWidget* control, const std::vector<QWidget*>& controls) {
    // Qt's focus chain is a ring that also holds widgets which are no controls, so the walk skips
    // whatever takes no Tab or is not in `controls`. The start is tested last, after a full turn:
    // a lone tab stop is its own successor, and null comes back only if nothing in the ring
    // qualifies.
    QWidget* next = control;
    do {
        next = next->nextInFocusChain();
        if ((next->focusPolicy() & Qt::TabFocus) &&
            std::find(controls.begin(), controls.end(), next) != controls.end()) {
            return next;
        }
    } while (next != control);
    return nullptr;
}

// The dialog against its template: caption, client size, then each control in template order:
// kind, id, text, rectangle from the dialog font's base units, enabled, shown, tab order.
void ExpectDialogMatchesSpec(const qtui::QtDialog& dialog, const afx::DialogSpec& spec,
                             const std::vector<int>& textSetByProgram) {
    EXPECT_EQ(Utf8(dialog.windowTitle()), Utf8(spec.caption));
    const Qt::WindowFlags flags = dialog.windowFlags();
    // The window type is a value within the flags and is read with windowType(), while the button
    // hints below are single bits. Each hint is compared with its style bit, so one that is set
    // without the style fails as well.
    EXPECT_EQ(dialog.windowType(), (spec.exStyle & w::kWsExAppWindow) ? Qt::Window : Qt::Dialog);
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), (spec.style & w::kWsMinimizeBox) != 0);
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), (spec.style & w::kWsSysMenu) != 0);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    const QFontMetrics metrics(dialog.font());
    // The base units are worked out here again and not taken from BaseUnitsFromFont, so a mistake
    // there cannot hide itself. The integer steps round the average of the 52 letters to the
    // nearest pixel: a width of 337 gives 337 / 26 = 12, then 13 / 2 = 6, while 338 gives 13, then
    // 14 / 2 = 7.
    const qtui::DialogBaseUnits units{
        (metrics.horizontalAdvance(QString::fromUtf16(qtui::kBaseUnitAlphabet.data(), 52)) / 26 +
         1) /
            2,
        metrics.height()};
    EXPECT_EQ(dialog.BaseUnits().x, units.x);
    EXPECT_EQ(dialog.BaseUnits().y, units.y);
    // The template's size is that of the client area, and QWidget's width() and height() leave out
    // the window frame, so the two compare directly.
    const qtui::PixelRect client = qtui::DialogUnitsToPixels(units, 0, 0, spec.cx, spec.cy);
    EXPECT_EQ(dialog.width(), client.width);
    EXPECT_EQ(dialog.height(), client.height);

    const std::vector<QWidget*> controls = Controls(dialog);
    // This must stop the function on a mismatch, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(controls.size(), spec.controls.size());
    std::vector<QWidget*> tabStops;
    for (std::size_t index = 0; index < controls.size(); ++index) {
        const afx::ControlSpec& spec_ = spec.controls[index];
        QWidget* control = controls[index];
        SCOPED_TRACE("control #" + std::to_string(index + 1) + " id " + std::to_string(spec_.id) +
                     " \"" + Utf8(spec_.text) + "\"");
        ExpectKind(control, spec_);
        EXPECT_EQ(control->property(qtui::kControlIdProperty).toInt(), spec_.id);
        // The caller lists the ids whose text the program has replaced by now. Their text is not
        // compared, but all the other checks still apply to them.
        if (std::find(textSetByProgram.begin(), textSetByProgram.end(), spec_.id) ==
            textSetByProgram.end()) {
            EXPECT_EQ(Utf8(ShownText(control)), Utf8(spec_.text)) << "text";
        }

        // Position and size are converted from the same base units as the client area, so one
        // wrong rectangle points to the control and not to the font.
        const qtui::PixelRect expected =
            qtui::DialogUnitsToPixels(units, spec_.x, spec_.y, spec_.cx, spec_.cy);
        const QRect actual = control->geometry();
        EXPECT_EQ(actual.x(), expected.x);
        EXPECT_EQ(actual.y(), expected.y);
        if (spec_.iconResource != 0) {
            // An icon static takes the size of its icon.
            EXPECT_EQ(actual.width(), QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize));
            EXPECT_FALSE(qobject_cast<QLabel*>(control)->pixmap().isNull()) << "icon shown";
        } else if (spec_.controlClass == afx::ControlClass::ComboBox) {
            // The template's height includes the dropped list.
            EXPECT_EQ(actual.width(), expected.width);
        } else {
            EXPECT_EQ(actual.width(), expected.width);
            EXPECT_EQ(actual.height(), expected.height);
        }

        EXPECT_EQ(control->isEnabled(), (spec_.style & w::kWsDisabled) == 0) << "enabled";
        // isHidden() tells the control's own state. isVisible() would also depend on whether the
        // dialog itself is on screen.
        EXPECT_EQ(control->isHidden(), (spec_.style & w::kWsVisible) == 0) << "shown";
        const bool tabStop = (control->focusPolicy() & Qt::TabFocus) != 0;
        EXPECT_EQ(tabStop, (spec_.style & w::kWsTabStop) != 0) << "tab stop";
        if (tabStop) {
            tabStops.push_back(control);
        }
    }
    // The stops were collected in template order, so each must lead to the next and the last back
    // to the first: with three stops the pairs are 0 to 1, 1 to 2 and 2 to 0.
    for (std::size_t index = 0; index < tabStops.size(); ++index) {
        SCOPED_TRACE("tab stop #" + std::to_string(index + 1));
        EXPECT_EQ(NextTabStop(tabStops[index], tabStops), tabStops[(index + 1) % tabStops.size()]);
    }
}

// A label, button or group box title is as wide as its box at most: nothing is cut off.
void ExpectTextFits(const QWidget& control, const QString& text) {
    SCOPED_TRACE(Utf8(text));
    // An ampersand marks the access key and is not drawn, so it is taken out before measuring.
    // That is done on a copy, since remove() changes the string in place.
    EXPECT_LE(control.fontMetrics().horizontalAdvance(QString(text).remove('&')), control.width());
}

// The texts of the template fit, and so do those that the program shows in `shownByProgram`
// instead.
void ExpectTextsFit(const QWidget& dialog,
                    const std::vector<std::pair<int, QString>>& shownByProgram = {}) {
    for (QWidget* control : Controls(dialog)) {
        const int id = control->property(qtui::kControlIdProperty).toInt();
        // Edits are skipped because they can scroll text that is wider than their box. Controls
        // named in `shownByProgram` are skipped because their template text is not what a person
        // sees.
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
            std::any_of(shownByProgram.begin(), shownByProgram.end(),
                        [&](const auto& shown) { return shown.first == id; })) {
            continue;
        }
        ExpectTextFits(*control, ShownText(control));
    }
    // A list of pairs and not a map, so that one control can appear several times, once for each
    // text that it may show.
    for (const auto& [id, text] : shownByProgram) {
        ExpectTextFits(*Control(dialog, id), text);
    }
}

// The palette of a light desktop theme: the style's own.
QPalette LightPalette() {
    return QApplication::style()->standardPalette();
}

// The palette of a dark desktop theme, as dark themes for Qt set it.
QPalette DarkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(42, 42, 42));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(53, 53, 53));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // These must come after the plain ButtonText and WindowText calls, because setColor without a
    // group writes all groups, the disabled one included.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    return palette;
}

// The mean colour of a widget as drawn, inside its frame.
QColor MeanColour(QWidget& widget) {
    // grab() draws the widget at once into an image, so no paint event has to be awaited after a
    // change of state.
    const QImage image = widget.grab().toImage();
    double red = 0, green = 0, blue = 0;
    int pixels = 0;
    // Three pixels are left out on each side. A 75 x 23 button gives 69 * 17 = 1173 pixels; a
    // widget of six pixels or fewer in either direction gives none, and the result is then an
    // invalid colour instead of a division by zero.
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.red();
            green += pixel.green();
            blue += pixel.blue();
            ++pixels;
        }
    }
    return pixels == 0 ? QColor() : QColor::fromRgb(red / pixels, green / pixels, blue / pixels);
}

// The straight-line distance between two colours in RGB. A shift of 60 in all three channels gives
// about 104, just over the threshold below; a shift of 57 gives about 99 and falls short.
double ColourDistance(const QColor& a, const QColor& b) {
    return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
}

// Fusion's checked and unchecked toggles lie about 30 apart; black and white are 441 apart.
constexpr double kPlainlyDifferent = 100;

// Each test hands its dialog, a sink and a list of steps to Run. RunModal keeps the test's thread
// inside the dialog until a step ends it, so all checks of a live dialog have to be made from
// steps. A step returns false to be tried again later and true to move on.
class QtDialogTest : public ::testing::Test {
  protected:
    // Runs `spec` modally; `steps` drive it, the last one ends it.
    void Run(const afx::DialogSpec& spec, RecordingSink& sink,
             std::vector<ScriptedUser::Step> steps) {
        // The scripted user has to exist before RunModal, which does not return until the dialog
        // has ended.
        ScriptedUser user(std::move(steps));
        port.RunModal(spec, sink);
        // Catches a dialog that ended before its script did; the checks in the steps left over
        // would otherwise be missed silently.
        EXPECT_TRUE(user.Finished());
    }

    // A step that waits until a dialog of ours is up, then runs `body` on it.
    static ScriptedUser::Step OnDialog(std::function<void(qtui::QtDialog&)> body) {
        // The body is moved into the step, as the step runs long after this function has returned.
        // What the body itself captures by reference must live until Run returns.
        return [body = std::move(body)] {
            qtui::QtDialog* dialog = TopQtDialog();
            if (dialog == nullptr) {
                return false;
            }
            body(*dialog);
            return true;
        };
    }

    // Records a marker in `sink` once `delay` has passed. Qt serves the timers that are due in
    // the order they fall due, so whatever a timer due before the marker does comes first.
    static void MarkerAfter(RecordingSink& sink, std::chrono::milliseconds delay) {
        // A coarse timer may be off by about five percent of its delay, which could swap events
        // that the tests expect in a fixed order. The callback holds a reference to the sink, so
        // the sink must still exist when the delay is over.
        QTimer::singleShot(delay, Qt::PreciseTimer,
                           [&sink] { sink.messages.push_back(kMarkerRecord); });
    }

    // What `sink` recorded of `kinds`, in order.
    static std::vector<unsigned> Recorded(const RecordingSink& sink,
                                          std::initializer_list<unsigned> kinds) {
        // Repeats are kept, so a call that comes twice shows up as two entries.
        std::vector<unsigned> recorded;
        for (unsigned message : sink.messages) {
            if (std::find(kinds.begin(), kinds.end(), message) != kinds.end()) {
                recorded.push_back(message);
            }
        }
        return recorded;
    }

    // Meant as the last step. It uses the top dialog without a check, so an earlier step must
    // already have found one.
    static std::function<bool()> EndDialog() {
        return [] {
            TopQtDialog()->EndDialog(w::kIdOk);
            return true;
        };
    }

    // gtest builds a new fixture for each test, so no test inherits windows or timers from another
    // through the port.
    qtui::QtUiPort port;
};

TEST_F(QtDialogTest, MainDialogIsBuiltFromTheControlTableInTheJapaneseUiFont) {
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog& dialog) {
             // With no ids excluded, every control must still show its template text at this
             // point.
             ExpectDialogMatchesSpec(dialog, spec, {});
             const QFontInfo font(dialog.font());
             // QFontInfo describes the font really in use, while the dialog's QFont would just
             // repeat the family asked for, even if another had been substituted.
             EXPECT_EQ(font.family().toStdString(), qtui::kDerivedUiFontFamily);
             // A point is 1/72 inch, so 9 * 96 / 72 = 12 pixels.
             EXPECT_EQ(font.pixelSize(), 12) << "9 points at 96 dpi";
             ExpectTextsFit(dialog, {{IDC_STATUS, QStringLiteral("VID:0x04D8 / PID:0x003F")},
                                     {IDC_STATUS, QStringLiteral("Non Connections")},
                                     {IDC_CONT_HIDE, QStringLiteral("連続非表示")},
                                     {IDC_CONT_HIDE, QStringLiteral("連続表示")}});
             const auto& items = spec.initialListItems[0].items;
             auto* list = qobject_cast<QComboBox*>(Control(dialog, IDC_ADC_CHANNEL));
             EXPECT_EQ(list->count(), static_cast<int>(items.size()));
             // The count check above does not stop the test, so the bound takes the smaller number
             // and stays within both lists.
             for (int index = 0; index < std::min<int>(list->count(), items.size()); ++index) {
                 EXPECT_EQ(Utf8(list->itemText(index)), Utf8(items[index]));
                 EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(index)),
                           list->width());
             }
         }),
         EndDialog()});
}

TEST_F(QtDialogTest, AboutBoxIsBuiltFromItsTemplateWithTheProgramIcon) {
    const afx::DialogSpec& spec = AboutDialogSpec();
    RecordingSink sink(spec);
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog& dialog) {
             ExpectDialogMatchesSpec(dialog, spec, {});
             // No texts are passed in, so each control that is not an edit is measured with its
             // template text alone.
             ExpectTextsFit(dialog);
         }),
         EndDialog()});
}

TEST_F(QtDialogTest, EnterAndEscReachTheDialogAsTheDialogManagerRoutesThem) {
    struct Case {
        const char* what;
        int focus;
        bool defaultButtonEnabled;
        std::vector<Command> expected;
    };
    // The rows run in this order on one and the same dialog, so each must set up whatever it
    // depends on.
    const Case cases[] = {
        {"a push button is clicked", IDC_PORT_IN, true, {{IDC_PORT_IN, w::kBnClicked}}},
        {"the default button clicks itself once", w::kIdOk, true, {{w::kIdOk, w::kBnClicked}}},
        {"a toggle passes Enter to the default button", IDC_RB4, true, {{w::kIdOk, w::kBnClicked}}},
        {"the value box passes it on", IDC_ADC_VALUE, true, {{w::kIdOk, w::kBnClicked}}},
        {"the closed list passes it on", IDC_ADC_CHANNEL, true, {{w::kIdOk, w::kBnClicked}}},
        {"the log box keeps it", IDC_LOG, true, {}},
        {"a disabled default button is not clicked", IDC_ADC_VALUE, false, {}},
    };
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    std::vector<ScriptedUser::Step> steps;
    for (const Case& c : cases) {
        // The step refers to its row in `cases` instead of copying it, which works because `cases`
        // lives until Run has returned.
        steps.push_back(OnDialog([&](qtui::QtDialog& dialog) {
            SCOPED_TRACE(c.what);
            // Set in every row, not just where it is false, so that no row inherits the state left
            // by the one before.
            dialog.EnableItem(w::kIdOk, c.defaultButtonEnabled);
            QWidget* focus = Control(dialog, c.focus);
            focus->setFocus();
            // Cleared after the focus has moved, so that anything the move itself reports is not
            // counted as an effect of Enter.
            sink.commands.clear();
            // keyClick delivers the key before it returns, so the commands can be compared right
            // away.
            QTest::keyClick(focus, Qt::Key_Return);
            EXPECT_EQ(sink.commands, c.expected);
            // Matters most for the row that has the focus on this toggle: Enter must go to the
            // default button and leave the toggle as it was.
            EXPECT_EQ(dialog.GetCheck(IDC_RB4), w::kBstUnchecked) << "Enter toggles nothing";
        }));
    }
    steps.push_back([&] {
        qtui::QtDialog* dialog = TopQtDialog();
        sink.commands.clear();
        QTest::keyClick(Control(*dialog, IDC_LOG), Qt::Key_Escape);
        EXPECT_EQ(sink.commands, (std::vector<Command>{{w::kIdCancel, w::kBnClicked}}))
            << "Esc, even in the log box";
        return true;
    });
    steps.push_back(EndDialog());
    Run(spec, sink, std::move(steps));
}

TEST_F(QtDialogTest, CloseBoxIsASystemCommandThatEndsInCancel) {
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog& dialog) {
             // Drops the messages from the dialog's start, so that the exact sequence can be
             // compared in the next step.
             sink.messages.clear();
             sink.commands.clear();
             dialog.close();
             EXPECT_TRUE(dialog.isVisible()) << "only the program ends the dialog";
         }),
         [&] {
             // The commands may arrive after close() has returned, so this waits. The command is
             // the last link of the expected chain; once it is there, the messages before it are
             // too.
             if (sink.commands.empty()) {
                 return false;
             }
             // The sink handles none of these, so each follows from the default handling of the
             // one before: the system command leads to the close message, and that to the cancel
             // command.
             EXPECT_EQ(sink.messages,
                       (std::vector<unsigned>{w::kWmSysCommand, w::kWmClose, w::kWmCommand}));
             EXPECT_EQ(sink.commands, (std::vector<Command>{{w::kIdCancel, w::kBnClicked}}));
             return true;
         },
         EndDialog()});
}

TEST_F(QtDialogTest, ClosingTheDroppedListNotifiesOnceTheSelectionIsSettled) {
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    // Declared outside the steps because the first one finds the list and the second one uses it.
    QComboBox* list = nullptr;
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog& dialog) {
             list = qobject_cast<QComboBox*>(Control(dialog, IDC_ADC_CHANNEL));
             list->setFocus();
             sink.commands.clear();
             // Arrow keys on the closed list move the selection without a close-up.
             QTest::keyClick(list, Qt::Key_Down);
             // The sink selected item 0 at the start, so one Down gives 1.
             EXPECT_EQ(dialog.ListGetCurSel(IDC_ADC_CHANNEL), 1);
             list->showPopup();
         }),
         [&] {
             // The keys below go to the popup's view, so they have to wait until it is on screen.
             if (!list->view()->isVisible()) {
                 return false;
             }
             // Down moves the highlight from item 1 to item 2, and Return accepts it and closes
             // the popup.
             QTest::keyClick(list->view(), Qt::Key_Down);
             QTest::keyClick(list->view(), Qt::Key_Return);
             return true;
         },
         [&] {
             if (sink.commands.empty()) {
                 return false;
             }
             // The record was cleared before the first arrow key, so a single entry also proves
             // that moving the selection on the closed list sent no command.
             EXPECT_EQ(sink.commands, (std::vector<Command>{{IDC_ADC_CHANNEL, w::kCbnCloseUp}}));
             // The selection went from 0 to 1 on the closed list and to 2 in the popup. A 1 here
             // would mean that the notification came before the choice was stored.
             EXPECT_EQ(sink.listSelectionAtCommand, std::vector<int>{2});
             return true;
         },
         EndDialog()});
}

TEST_F(QtDialogTest, WorkAskedForOnAnotherThreadRunsOnTheGuiThread) {
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog&) {
             // The join holds up the GUI thread until the request has been made, so
             // RequestDeferredWork must return without waiting for the GUI thread, or both would
             // hang.
             std::thread([&] { sink.window->RequestDeferredWork(); }).join();
         }),
         [&] { return !sink.deferredWorkThreads.empty(); },
         [&] {
             // Steps run on the GUI thread, so this thread's id is the one to expect. The single
             // entry also shows that one request led to one call so far.
             EXPECT_EQ(sink.deferredWorkThreads,
                       std::vector<std::thread::id>{std::this_thread::get_id()});
             return true;
         },
         EndDialog()});
}

// The newer schedule replaces the older, and its call comes once: the old one would have come
// before the first marker, a repeat before the second.
TEST_F(QtDialogTest, ScheduledWorkRunsOnceAndANewerScheduleReplacesTheOlder) {
    using namespace std::chrono_literals;
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    const std::initializer_list<unsigned> kinds{kDeferredWorkRecord, kMarkerRecord};
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog&) {
             // The schedule at 0 ms is replaced before the event loop can serve it. What remains
             // is the marker at 30 ms, the work at 60 ms and the marker at 200 ms.
             EXPECT_TRUE(sink.window->ScheduleDeferredWork(0ms));
             EXPECT_TRUE(sink.window->ScheduleDeferredWork(60ms));
             MarkerAfter(sink, 30ms);
             MarkerAfter(sink, 200ms);
         }),
         [&] { return Recorded(sink, {kMarkerRecord}).size() == 2; },
         [&] {
             EXPECT_EQ(Recorded(sink, kinds),
                       (std::vector<unsigned>{kMarkerRecord, kDeferredWorkRecord, kMarkerRecord}));
             EXPECT_EQ(sink.deferredWorkThreads,
                       std::vector<std::thread::id>{std::this_thread::get_id()});
             return true;
         },
         EndDialog()});
}

// A timer set again with its id replaces the old one (whose first tick would have come before
// the first marker), and a killed one stops (its next tick would have come before the second).
TEST_F(QtDialogTest, ATimerSetAgainReplacesTheOldOneAndAKilledOneStops) {
    using namespace std::chrono_literals;
    // The same id in each call is what makes the second SetTimer a replacement and not a second
    // timer.
    constexpr std::uintptr_t kTimer = 7;
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    const std::initializer_list<unsigned> kinds{w::kWmTimer, kMarkerRecord};
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog&) {
             // Had the 10 ms timer survived, it would tick before the marker at 100 ms. The 200 ms
             // timer is first due after it.
             EXPECT_TRUE(sink.window->SetTimer(kTimer, 10));
             EXPECT_TRUE(sink.window->SetTimer(kTimer, 200));
             MarkerAfter(sink, 100ms);
         }),
         [&] { return Recorded(sink, kinds).size() == 2; },
         [&] {
             EXPECT_EQ(Recorded(sink, kinds), (std::vector<unsigned>{kMarkerRecord, w::kWmTimer}));
             // The first call finds the running timer and the second finds none, so the return
             // value tells whether there was something to stop.
             EXPECT_TRUE(sink.window->KillTimer(kTimer));
             EXPECT_FALSE(sink.window->KillTimer(kTimer));
             // The old entries must go, or the next step would take them for the new marker and
             // not wait.
             sink.messages.clear();
             // 300 ms is longer than the timer's 200 ms period, so a timer still running would
             // tick before this marker.
             MarkerAfter(sink, 300ms);
             return true;
         },
         [&] { return !Recorded(sink, kinds).empty(); },
         [&] {
             EXPECT_EQ(Recorded(sink, kinds), std::vector<unsigned>{kMarkerRecord});
             return true;
         },
         EndDialog()});
}

// A window destroyed while work that it asked for is still queued: its sink, told that the window
// is gone, hears nothing more from it. The marker is queued after that work.
TEST_F(QtDialogTest, AWindowDestroyedWithWorkQueuedCallsItsSinkNoMore) {
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    RecordingSink trendSink(TrendDialogSpec());
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog&) {
             // The second dialog is modeless, so the call returns while the main dialog's loop
             // goes on and the rest of this step can work with the new window.
             ASSERT_TRUE(port.CreateModeless(TrendDialogSpec(), trendSink, *sink.window));
             // Taken before Destroy, because DetachWindow clears the sink's own pointer.
             afx::DialogWindow& trend = *trendSink.window;
             EXPECT_TRUE(trend.ScheduleDeferredWork(std::chrono::milliseconds(0)));
             // Work is queued in two ways, by a schedule and by a request from another thread. The
             // join makes sure that the request is in before the window goes.
             std::thread([&] { EXPECT_TRUE(trend.RequestDeferredWork()); }).join();
             trend.Destroy();
             // The marker is posted to the application object and not to the window, so destroying
             // the window cannot take it away too.
             QMetaObject::invokeMethod(
                 qApp, [&] { trendSink.messages.push_back(kMarkerRecord); }, Qt::QueuedConnection);
         }),
         [&] { return !trendSink.messages.empty() && trendSink.messages.back() == kMarkerRecord; },
         [&] {
             EXPECT_EQ(trendSink.window, nullptr);
             // What the sink heard from the window's destruction on.
             const auto destroyed =
                 std::find(trendSink.messages.begin(), trendSink.messages.end(), w::kWmDestroy);
             // A deferred call that slipped through would stand between the two entries. If no
             // destroy message was recorded, the range is empty and the comparison fails.
             EXPECT_EQ(std::vector<unsigned>(destroyed, trendSink.messages.end()),
                       (std::vector<unsigned>{w::kWmDestroy, kMarkerRecord}));
             return true;
         },
         EndDialog()});
}

// Checked toggles (the pins' levels and directions) stand out from unchecked ones, as on
// Windows, in a light palette and a dark one, enabled or not (the level of an input pin).
TEST_F(QtDialogTest, CheckedTogglesStandOutInLightAndDarkPalettes) {
    const afx::DialogSpec& spec = panel::MainDialogSpec();
    RecordingSink sink(spec);
    Run(spec, sink,
        {OnDialog([&](qtui::QtDialog& dialog) {
             const std::pair<const char*, QPalette> palettes[] = {{"light", LightPalette()},
                                                                  {"dark", DarkPalette()}};
             for (const auto& [name, palette] : palettes) {
                 // Qt passes the dialog's palette on to its children, so the toggles need no
                 // palette of their own.
                 dialog.setPalette(palette);
                 // Two palettes, two toggles and two enabled states make eight comparisons.
                 for (int id : {IDC_RB4, IDC_TRISC7}) {
                     for (bool enabled : {true, false}) {
                         SCOPED_TRACE(std::string(name) + " palette, toggle " + std::to_string(id) +
                                      (enabled ? "" : ", disabled"));
                         dialog.EnableItem(id, enabled);
                         dialog.SetCheck(id, w::kBstUnchecked);
                         // Both colours are taken with the same palette, text and enabled state,
                         // so the difference comes from the check state alone.
                         const QColor unchecked = MeanColour(*Control(dialog, id));
                         dialog.SetCheck(id, w::kBstChecked);
                         const QColor checked = MeanColour(*Control(dialog, id));
                         EXPECT_GT(ColourDistance(checked, unchecked), kPlainlyDifferent)
                             << "checked " << checked.name().toStdString() << ", unchecked "
                             << unchecked.name().toStdString();
                     }
                 }
             }
         }),
         EndDialog()});
}

}  // namespace
