// The program's own dialogs on the Qt window system: CPorvikDlg run modally on Qt's offscreen
// platform beside a simulated board, driven by mouse and keys the way a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "afx/ui_port.h"
#include "app/porvik_dlg.h"
#include "device/hid_port.h"
#include "panel/control_ids.h"
#include "platform/qt/dialog_qt.h"
#include "platform/qt/ui_qt.h"
#include "platform/sim/board_model.h"
#include "platform/sim/sim_bus.h"
#include "scripted_user.h"

namespace {

namespace w = afx::win;
using qt_test::Control;
using qt_test::ScriptedUser;

constexpr char16_t kConnected[] = u"VID:0x04D8 / PID:0x003F";

// Null both when no modal dialog is up and when one with another title is on top. Steps turn that
// null into false and try again. It also tells the two dialogs apart: while the About box is up,
// MainDialog() gives null.
qtui::QtDialog* TopDialogTitled(const QString& title) {
    auto* dialog = dynamic_cast<qtui::QtDialog*>(qt_test::TopDialog());
    return dialog != nullptr && dialog->windowTitle() == title ? dialog : nullptr;
}

qtui::QtDialog* MainDialog() {
    return TopDialogTitled(QStringLiteral("Porvik"));
}

qtui::QtDialog* AboutBox() {
    return TopDialogTitled(QStringLiteral("バージョン情報 Porvik"));
}

// The UI and HID ports are installed through free functions, so they must be withdrawn before the
// objects behind them go. The constructor body runs once the members exist and the destructor body
// before they are destroyed, which keeps both pointers valid for as long as they are set.
class QtProgramTest : public ::testing::Test {
  protected:
    QtProgramTest() {
        afx::SetUiPort(&port);
        device::SetHidPort(&bus);
    }
    ~QtProgramTest() override {
        afx::SetUiPort(nullptr);
        device::SetHidPort(nullptr);
    }

    // Runs the main dialog with `steps`; returns DoModal's result.
    std::intptr_t Run(std::vector<ScriptedUser::Step> steps) {
        // The timer starts here, but its ticks need an event loop, so the steps run inside
        // DoModal. A tick may come before the dialog is up, which is why WaitForConnection()
        // checks for null.
        ScriptedUser user(std::move(steps));
        CPorvikDlg dialog;
        const std::intptr_t result = dialog.DoModal();
        EXPECT_TRUE(user.Finished());
        return result;
    }

    static ScriptedUser::Step WaitForConnection() {
        return [] {
            qtui::QtDialog* dialog = MainDialog();
            return dialog != nullptr && dialog->GetItemText(IDC_STATUS) == kConnected;
        };
    }

    // Goes at the end of a script, since Esc ends DoModal with kIdCancel. The main dialog must be
    // the top modal one by then.
    static ScriptedUser::Step PressEscapeOnMainDialog() {
        return [] {
            QTest::keyClick(MainDialog(), Qt::Key_Escape);
            return true;
        };
    }

    qtui::QtUiPort port;
    sim::SimBus bus;
    // Declared after the bus, so it is released first. Releasing it unplugs the board, which the
    // About box test uses.
    std::shared_ptr<sim::BoardModel> board = sim::AttachBoard(bus);
};

TEST_F(QtProgramTest, ConnectsAndAClickReachesTheBoardWhoseReplyReachesThePanel) {
    const std::intptr_t result = Run({
        WaitForConnection(),
        [&] {
            qtui::QtDialog* dialog = MainDialog();
            for (int size : {16, 32, 48, 256}) {
                EXPECT_TRUE(dialog->windowIcon().availableSizes().contains(QSize(size, size)))
                    << "window icon of " << size << " px";
            }
            // Drives pin 0 of port C high before the click, so that the reply carries the level
            // that checks IDC_RC0 in the next step.
            board->SetExternalInputs(sim::Port::C, 0x01, 0x01);
            // Drops the greeting, which leaves the click's "g" as the one text expected below.
            // That list is read in the same step, so the command has to be on the bus when the
            // click returns.
            bus.ClearOutputReports(board->Id());
            QTest::mouseClick(Control(*dialog, IDC_PORT_IN), Qt::LeftButton);
            EXPECT_EQ(bus.OutputTexts(board->Id()), std::vector<std::string>{"g"});
            return true;
        },
        // The board's reply is read on the reader thread and shown by the GUI thread.
        [&] { return MainDialog()->GetCheck(IDC_RC0) == w::kBstChecked; },
        PressEscapeOnMainDialog(),
    });
    EXPECT_EQ(result, w::kIdCancel);
}

TEST_F(QtProgramTest, LogBoxShowsItsFiveLinesWhole) {
    Run({
        WaitForConnection(),
        [&] {
            // The clicks don't wait for replies; the next step is retried until the log holds the
            // four line breaks that separate five lines.
            for (int click = 0; click < 5; ++click) {
                QTest::mouseClick(Control(*MainDialog(), IDC_PORT_IN), Qt::LeftButton);
            }
            return true;
        },
        [] {
            const std::u16string log = MainDialog()->GetItemText(IDC_LOG);
            return std::count(log.begin(), log.end(), u'\n') == 4;
        },
        [] {
            auto* log = qobject_cast<QPlainTextEdit*>(Control(*MainDialog(), IDC_LOG));
            EXPECT_EQ(log->verticalScrollBar()->maximum(), 0) << "no line scrolled away";
            return true;
        },
        PressEscapeOnMainDialog(),
    });
}

TEST_F(QtProgramTest, AboutBoxOpensFromTheWindowMenuByRightClickAndByShiftF10) {
    struct Way {
        const char* what;
        std::function<void(qtui::QtDialog&)> openMenu;
    };
    const Way ways[] = {
        {"right click",
         [](qtui::QtDialog& dialog) {
             // Sent to the window handle, not the widget, so that it takes Qt's window-system
             // path, where a right click also gives rise to a context menu event. QTest's click on
             // a widget delivers mouse events alone.
             QTest::mouseClick(dialog.windowHandle(), Qt::RightButton, {}, QPoint(4, 4));
         }},
        {"Shift+F10",
         [](qtui::QtDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Run({
            WaitForConnection(),
            [] {
                MainDialog()->activateWindow();
                return MainDialog()->isActiveWindow();
            },
            [&] {
                // The menu has to open without blocking: ticks are ignored while a step is
                // running, so a menu loop entered here would keep the next step from reaching the
                // menu. The same holds for the A key below, which brings up the modal About box.
                way.openMenu(*MainDialog());
                return true;
            },
            [] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (menu == nullptr) {
                    return false;
                }
                const QList<QAction*> actions = menu->actions();
                // With one board attached there is no board menu, so the trend item comes last and
                // the About item just before it.
                EXPECT_EQ(actions[actions.size() - 2]->text().toStdString(),
                          "バージョン情報 Porvik(&A)...");
                EXPECT_EQ(actions.back()->text().toStdString(), "ADCトレンド(&T)...");
                QTest::keyClick(menu, Qt::Key_A);
                return true;
            },
            [&] {
                qtui::QtDialog* about = AboutBox();
                if (about == nullptr) {
                    return false;
                }
                EXPECT_EQ(about->parentWidget()->windowTitle(), QStringLiteral("Porvik"))
                    << "owned by the main dialog";
                EXPECT_EQ(about->GetItemText(w::kIdOk), u"OK");
                // The main dialog's timer goes on: it notices the board leaving.
                board.reset();
                return true;
            },
            [] {
                // The About box is now the top modal dialog and MainDialog() would give null, so
                // the main dialog is reached as its parent.
                auto* main = dynamic_cast<qtui::QtDialog*>(AboutBox()->parentWidget());
                return main->GetItemText(IDC_STATUS) == u"Non Connections";
            },
            [] {
                QWidget* focus = AboutBox()->focusWidget();
                EXPECT_EQ(focus, Control(*AboutBox(), w::kIdOk)) << "OK has the focus";
                QTest::keyClick(focus != nullptr ? focus : AboutBox(), Qt::Key_Return);
                return true;
            },
            [] { return MainDialog() != nullptr; },
            PressEscapeOnMainDialog(),
        });
        // The pass above dropped its board; without a new one the next pass would stall in
        // WaitForConnection().
        board = sim::AttachBoard(bus);
    }
}

// The ADC trend window from the window menu: one modeless window beside the dialog and owned
// by it, drawn on the Qt canvas, brought forward when chosen again, closed by Esc.
TEST_F(QtProgramTest, TrendWindowOpensFromTheWindowMenuBesideTheDialog) {
    // Found by one step and used by later ones. The Esc step is its last use, since the script
    // then waits for the window to leave the dialog's children.
    qtui::QtDialog* trend = nullptr;
    auto trendWindows = [] {
        return MainDialog()->findChildren<qtui::QtDialog*>(Qt::FindDirectChildrenOnly);
    };
    // Opens the menu and presses its T mnemonic in one tick. If no menu is up it returns false,
    // and the next tick presses Shift+F10 again.
    auto chooseTrendItem = [] {
        QTest::keyClick(MainDialog(), Qt::Key_F10, Qt::ShiftModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu != nullptr) {
            QTest::keyClick(menu, Qt::Key_T);
        }
        return menu != nullptr;
    };
    Run({
        WaitForConnection(),
        [] {
            MainDialog()->activateWindow();
            return MainDialog()->isActiveWindow();
        },
        chooseTrendItem,
        [&] {
            const auto windows = trendWindows();
            if (windows.isEmpty()) {
                return false;
            }
            trend = windows.front();
            EXPECT_EQ(trend->windowTitle(), QStringLiteral("ADCトレンド"));
            EXPECT_TRUE(trend->isVisible());
            EXPECT_FALSE(trend->isModal());
            EXPECT_EQ(MainDialog()->windowTitle(), QStringLiteral("Porvik"))
                << "the dialog stays the modal one";
            // Allows a slight overlap of the frames: with the dialog's right edge at 400, a left
            // edge of 392 still passes.
            EXPECT_GE(trend->frameGeometry().left(), MainDialog()->frameGeometry().right() - 8)
                << "beside the dialog";
            EXPECT_EQ(trend->GetItemText(1100), u"一時停止");
            // Drawn on the Qt canvas: the trace area is white, the window's own colour above.
            const QImage picture = trend->grab().toImage();
            EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 2),
                      QColor(Qt::white));
            EXPECT_EQ(picture.pixelColor(picture.width() - 2, 2),
                      trend->palette().window().color());
            MainDialog()->activateWindow();
            return true;
        },
        [] { return MainDialog()->isActiveWindow(); },
        chooseTrendItem,
        [&] {
            EXPECT_EQ(trendWindows().size(), 1) << "one trend window only";
            QTest::keyClick(trend, Qt::Key_Escape);
            return true;
        },
        [&] { return trendWindows().isEmpty(); },
        PressEscapeOnMainDialog(),
    });
}

// Beside a second board the window menu ends with the board menu, the connected board checked;
// the second board chosen from it with the keyboard is connected and greeted.
TEST_F(QtProgramTest, TheBoardMenuOfTheWindowMenuConnectsTheBoardChosen) {
    sim::BoardOptions secondOptions;
    secondOptions.description.path = u"/dev/hidraw7";
    secondOptions.description.serialNumber = u"SIM-0002";
    sim::BoardModel second(bus, secondOptions);
    // Gives the popup on top, which is first the window menu and, after the B key, its submenu.
    // The step that expects the submenu therefore checks the title as well.
    const auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    Run({
        WaitForConnection(),
        [] {
            MainDialog()->activateWindow();
            return MainDialog()->isActiveWindow();
        },
        [] {
            QTest::keyClick(MainDialog(), Qt::Key_F10, Qt::ShiftModifier);
            return true;
        },
        [&] {
            QMenu* menu = popup();
            if (menu == nullptr) {
                return false;
            }
            QAction* boards = menu->actions().back();
            EXPECT_EQ(boards->text().toStdString(), "ボード(&B)");
            const QList<QAction*> items =
                boards->menu() != nullptr ? boards->menu()->actions() : QList<QAction*>();
            // Keeps the indexing below within the list. Going on without pressing B means the
            // submenu does not open, so the script stalls at the next step and the tick limit ends
            // it.
            if (items.size() != 2) {
                ADD_FAILURE() << items.size() << " boards in the board menu";
                return true;
            }
            EXPECT_EQ(items[0]->text().toStdString(), "SIM-0001");
            EXPECT_TRUE(items[0]->isChecked());
            EXPECT_EQ(items[1]->text().toStdString(), "SIM-0002");
            EXPECT_FALSE(items[1]->isChecked());
            // Cleared before the second board is chosen, so the empty list expected at the end
            // shows that the first board was sent nothing from here on.
            bus.ClearOutputReports(board->Id());
            QTest::keyClick(menu, Qt::Key_B);
            return true;
        },
        [&] {
            QMenu* boards = popup();
            if (boards == nullptr || boards->title() != QStringLiteral("ボード(&B)")) {
                return false;
            }
            // A submenu opened by its mnemonic starts with its first entry current, so one Down
            // moves from SIM-0001 to SIM-0002.
            QTest::keyClick(boards, Qt::Key_Down);
            QTest::keyClick(boards, Qt::Key_Return);
            return true;
        },
        // Once its greeting has begun, a click of the port input button as a marker: the
        // greeting reaches the board once, and nothing more before the marker.
        [&] {
            if (bus.OutputTexts(second.Id()).empty()) {
                return false;
            }
            QTest::mouseClick(Control(*MainDialog(), IDC_PORT_IN), Qt::LeftButton);
            return true;
        },
        [&] {
            const std::vector<std::string> sent = bus.OutputTexts(second.Id());
            return std::find(sent.begin(), sent.end(), "g") != sent.end();
        },
        [&] {
            EXPECT_EQ(bus.OutputTexts(second.Id()), (std::vector<std::string>{"v", "i", "g"}));
            EXPECT_TRUE(bus.OutputTexts(board->Id()).empty());
            return true;
        },
        PressEscapeOnMainDialog(),
    });
}

}  // namespace
