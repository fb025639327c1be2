// Start-up, the start state of the panel, the system menu and the About box, painting while
// minimised, and how Enter and Esc reach the dialog.
#include "app/porvik_app.h"
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

using StartTest = PorvikTest;

TEST_F(StartTest, InitInstanceRunsTheDialogOnceAndEndsTheProgram) {
    CPorvikApp app;
    bool dialogWasMainWindow = false;
    // The script is queued before InitInstance because the dialog runs modally inside that call.
    // m_pMainWnd can only be seen set from within the script, while the dialog is up.
    ui.OnNextModal([&](headless::Window& window) {
        dialogWasMainWindow = app.m_pMainWnd != nullptr;
        window.PressEscape();
    });
    // In MFC a false result makes the framework leave without starting the main message loop,
    // which is right for a program whose only window has already closed.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(dialogWasMainWindow);
    EXPECT_EQ(ui.ModalTemplates(), std::vector<int>{IDD_PORVIK_DIALOG});
    EXPECT_EQ(ui.CommonControlClasses(), 0xFFu);
    EXPECT_TRUE(ui.RestartRegistered());
    EXPECT_EQ(app.RegistryKey(),
              u"アプリケーション ウィザードで生成されたローカル アプリケーション");
}

TEST_F(StartTest, PanelStartsWithEveryPinAnOutputAndNoChannel) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        // An unchecked direction box means output, and the level box of an output pin stays
        // enabled so that the user can set it.
        ExpectControls(window, kLevelIds, true, w::kBstUnchecked);
        ExpectControls(window, kDirectionIds, true, w::kBstUnchecked);
        ExpectControls(window, kPullUpIds, true, w::kBstUnchecked);
        EXPECT_EQ(window.Control(IDC_ADC_CHANNEL).listItems,
                  (std::vector<std::u16string>{u"ADC無し", u"AN4", u"AN5", u"AN6", u"AN7", u"AN8",
                                               u"AN9", u"AN10", u"AN11"}));
        // Entry 0 is the "no channel" entry, which is why the two ADC buttons below start disabled
        // while the port button does not need a channel.
        EXPECT_EQ(window.Control(IDC_ADC_CHANNEL).listSelection, 0);
        EXPECT_FALSE(Enabled(window, IDC_ADC_IN));
        EXPECT_FALSE(Enabled(window, IDC_CONT_ADC));
        EXPECT_TRUE(Enabled(window, IDC_CONT_PORT));
        EXPECT_EQ(Text(window, IDC_STATUS), u"");  // not the template's placeholder
        EXPECT_EQ(Text(window, IDC_LOG), u"");
        EXPECT_EQ(Text(window, IDC_ADC_VALUE), u"");
        // The caption names what the next click will do, so at start the continuous replies are
        // being shown.
        EXPECT_EQ(Text(window, IDC_CONT_HIDE), u"連続非表示");
        EXPECT_FALSE(window.Visible(IDC_LOG_SCROLL));
        // Comparing the whole map also catches a second timer, not just a wrong period for timer
        // 1.
        EXPECT_EQ(window.Timers(), (std::map<std::uintptr_t, unsigned>{{1, 10}}));
        // The title bar gets the icon's own small image, not the large one shrunk.
        EXPECT_EQ(window.Icon(true), ui.LoadIconResource(IDR_MAINFRAME));
        EXPECT_EQ(window.Icon(false), ui.LoadSmallIconResource(IDR_MAINFRAME));
    });
}

TEST_F(StartTest, SystemMenuEndsWithTheAboutItemAndTheTrendItem) {
    RunDialog([](CPorvikDlg&, headless::Window& window) {
        const auto& menu = window.SystemMenu();
        // Stops here on a short menu, since size() - 3 is unsigned and would wrap to a huge index.
        ASSERT_GE(menu.size(), 3u);
        EXPECT_EQ(menu[menu.size() - 3].command, 0u);  // separator
        EXPECT_EQ(menu[menu.size() - 2].command, static_cast<unsigned>(IDM_ABOUTBOX));
        EXPECT_EQ(menu[menu.size() - 2].text, kAboutMenuText);
        EXPECT_EQ(menu.back().command, static_cast<unsigned>(IDM_ADCTREND));
        EXPECT_EQ(menu.back().text, u"ADCトレンド(&T)...");
    });
}

TEST_F(StartTest, NoAboutItemWithoutItsString) {
    // Must come before RunDialog, as the menu is extended while the dialog starts.
    ui.RemoveStringResource(IDS_ABOUTBOX);
    RunDialog([](CPorvikDlg&, headless::Window& window) {
        for (const headless::SystemMenuItem& item : window.SystemMenu()) {
            EXPECT_NE(item.command, static_cast<unsigned>(IDM_ABOUTBOX));
            // The separator has to go together with the About item, or it would be left behind as
            // command 0.
            EXPECT_NE(item.command, 0u);
        }
        EXPECT_EQ(window.Timers().count(1), 1u);
    });
}

TEST_F(StartTest, SystemCommandsSixteenToThirtyOneOpenTheAboutBox) {
    std::vector<std::u16string> aboutCaptions;
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        // Windows keeps the low four bits of a system command for itself, so these must count as
        // one command: 0x0013 with those bits cleared is 0x0010. The samples are both ends of the
        // range and one value inside it.
        for (unsigned command : {0x0010u, 0x0013u, 0x001Fu}) {
            ui.OnNextModal([&](headless::Window& about) {
                aboutCaptions.emplace_back(about.Spec().caption);
                about.Click(w::kIdOk);
            });
            window.SystemCommand(command);
            EXPECT_FALSE(window.Ended());
        }
        // This fourth box closes by Esc and records no caption, hence four About templates but
        // three captions below.
        ui.OnNextModal([](headless::Window& about) { about.PressEscape(); });
        window.SystemCommand(IDM_ABOUTBOX);
        EXPECT_TRUE(window.TimerTick());  // the main dialog goes on

        // A command outside the About range must go on to the default handling.
        window.SystemCommand(0x0030);
        window.SystemCommand(w::kScMinimize);
        EXPECT_EQ(window.DefaultSystemCommands(), std::vector<unsigned>{0x0030});
        EXPECT_TRUE(window.IsIconic());
        window.PressEscape();
    });
    EXPECT_EQ(ui.ModalTemplates(), (std::vector<int>{IDD_PORVIK_DIALOG, IDD_ABOUTBOX, IDD_ABOUTBOX,
                                                     IDD_ABOUTBOX, IDD_ABOUTBOX}));
    EXPECT_EQ(aboutCaptions, std::vector<std::u16string>(3, u"バージョン情報 Porvik"));
    EXPECT_EQ(ui.DialogsEndedWithoutScript(), 0);
}

TEST_F(StartTest, MinimisedPaintDrawsTheIconCentred) {
    RunDialog([](CPorvikDlg&, headless::Window& window) {
        window.Paint();
        EXPECT_TRUE(window.IconDrawings().empty());

        window.SystemCommand(w::kScMinimize);
        // The width makes the margin odd: 161 - 32 = 129, split as 65 left and 64 right. The
        // height leaves 40 - 32 = 8, so 4 above and below.
        window.SetClientSize({161, 40});
        window.Paint();
        ASSERT_EQ(window.IconDrawings().size(), 1u);
        const headless::IconDrawing& drawing = window.IconDrawings()[0];
        // A 32-pixel icon in a 161 x 40 client area; an odd margin puts the extra pixel left.
        EXPECT_EQ(drawing.x, 65);
        EXPECT_EQ(drawing.y, 4);
        EXPECT_EQ(drawing.icon, window.Icon(true));
        EXPECT_EQ(window.IconBackgroundErasures(), 1);
        // Windows sends this message to get the icon for dragging a minimised window. The handle
        // comes back as a plain message result, hence the cast.
        EXPECT_EQ(static_cast<afx::IconHandle>(window.Send(w::kWmQueryDragIcon, 0, 0)),
                  window.Icon(true));
    });
}

struct KeyCase {
    // Also becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    int focus;  // 0: the focus the dialog gives itself at start
    bool enter;
    // Everything the board has received by the end, without the greeting; empty means that the key
    // sent nothing.
    std::vector<std::string> sent;
    bool ends;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase;
// otherwise failures show the struct as raw bytes.
void PrintTo(const KeyCase& keyCase, std::ostream* out) {
    *out << keyCase.name;
}

class KeyRouting : public SilentBoardTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRouting, EnterAndEscapeReachTheRightButton) {
    const KeyCase& keyCase = GetParam();
    bool ended = false;
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        ConnectQuietly(window);
        if (keyCase.focus != 0) {
            ASSERT_TRUE(window.SetFocus(keyCase.focus));
        }
        keyCase.enter ? window.PressEnter() : window.PressEscape();
        // Taken inside the script, because RunDialog also returns in the cases where the key
        // leaves the dialog open.
        ended = window.Ended();
    });
    EXPECT_EQ(ended, keyCase.ends);
    EXPECT_EQ(bus.OutputTexts(board), keyCase.sent);
}

// Enter presses the focused button if there is one, and otherwise the default button, Bootloader:
// from a checkbox or the list it sends "Boot", from IDC_PORT_IN it sends "g". The log box keeps
// Enter to itself. With focus 0 the End button has the focus, so the same key closes the dialog.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRouting,
    ::testing::Values(
        KeyCase{"EnterOnACheckboxPressesBootloader", IDC_TRISB4, true, {"Boot"}, false},
        KeyCase{"EnterOnTheListPressesBootloader", IDC_ADC_CHANNEL, true, {"Boot"}, false},
        KeyCase{"EnterOnBootloaderPressesIt", w::kIdOk, true, {"Boot"}, false},
        KeyCase{"EnterOnAnotherButtonPressesThatButton", IDC_PORT_IN, true, {"g"}, false},
        KeyCase{"EnterInTheLogBoxDoesNothing", IDC_LOG, true, {}, false},
        KeyCase{"EnterAtStartPressesTheFocusedEndButton", 0, true, {}, true},
        KeyCase{"EscapeEnds", IDC_TRISB4, false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, CloseBoxEndsTheDialog) {
    bool ended = false;
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        // The close box arrives by the same route as the About commands, so the handler must let
        // it through for the dialog to end.
        window.SystemCommand(w::kScClose);
        ended = window.Ended();
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(ui.DialogsEndedWithoutScript(), 0);
}

}  // namespace
}  // namespace porvik_test
