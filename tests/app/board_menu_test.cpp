// The board menu with the connection supervisor: which boards it lists, and the board chosen
// from it connected and kept while it is found.
#include "app/board_choice.h"
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

constexpr std::u16string_view kConnected = u"VID:0x04D8 / PID:0x003F";
const std::u16string kFirstPath = sim::DefaultBoardDescription().path;
const std::u16string kSecondPath = u"\\\\?\\hid#vid_04d8&pid_003f#8&2b3c4d5e&0&0000#{4d1e55b2}";

class BoardMenuTest : public PorvikTest {
  protected:
    // A silent board with its own serial number.
    sim::DeviceId PlugBoard(const std::u16string& path, std::u16string serial) {
        sim::DeviceDescription description = sim::DefaultBoardDescription();
        description.path = path;
        description.location = u"Port of " + serial;
        description.serialNumber = std::move(serial);
        return bus.Attach(description);
    }

    // The board menu's items as a person reads them, "*" after the checked one; none without
    // a board menu.
    static std::vector<std::u16string> BoardMenu(const headless::Window& window) {
        std::vector<std::u16string> shown;
        if (const auto* items = window.SystemSubmenu(kBoardMenuText)) {
            for (const afx::MenuItem& item : *items) {
                shown.push_back(item.text + (item.checked ? u"*" : u""));
            }
        }
        return shown;
    }

    static void Choose(headless::Window& window, std::u16string_view text) {
        const auto* items = window.SystemSubmenu(kBoardMenuText);
        ASSERT_NE(items, nullptr);
        const auto item =
            std::find_if(items->begin(), items->end(),
                         [&](const afx::MenuItem& each) { return each.text == text; });
        ASSERT_NE(item, items->end()) << "no item " << Ascii(std::u16string(text));
        window.SystemCommand(item->command);
    }

    static const std::vector<std::string> kGreeting;
};
const std::vector<std::string> BoardMenuTest::kGreeting = {"v", "i"};

TEST_F(BoardMenuTest, TheChosenBoardIsConnectedAndKeptWhileFoundThenTheFirstFoundAgain) {
    const sim::DeviceId first = PlugBoard(kFirstPath, u"SN-1");
    const sim::DeviceId second = PlugBoard(kSecondPath, u"SN-2");
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        EXPECT_EQ(BoardMenu(window), (std::vector<std::u16string>{u"SN-1*", u"SN-2"}));
        bus.ClearOutputReports(first);

        Choose(window, u"SN-2");
        window.TimerTick();
        EXPECT_EQ(dialog.DevicePath(), kSecondPath);
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(bus.OutputTexts(second), kGreeting);
        EXPECT_EQ(bus.OpenHandleCount(), 2) << "the first board's connection is closed";
        EXPECT_EQ(BoardMenu(window), (std::vector<std::u16string>{u"SN-1", u"SN-2*"}));

        // Searches after a notice and after the safety period find the first board first, and
        // choosing the connected board again changes nothing: it is greeted once.
        PlugDecoy();
        window.TimerTick();
        clock.Advance(SearchSchedule::kSafetyPeriodWhileConnected);
        window.TimerTick();
        Choose(window, u"SN-2");
        window.TimerTick();
        EXPECT_EQ(dialog.DevicePath(), kSecondPath);
        EXPECT_EQ(bus.OutputTexts(second), kGreeting);
        EXPECT_TRUE(bus.OutputTexts(first).empty());

        // Once it has gone, the first board found is connected, and the chosen board coming back
        // does not take the connection back.
        bus.Detach(second);
        ASSERT_TRUE(TickUntil(window, [&] { return dialog.DevicePath() == kFirstPath; }));
        EXPECT_EQ(bus.OutputTexts(first), kGreeting);
        EXPECT_EQ(BoardMenu(window), std::vector<std::u16string>{});
        const sim::DeviceId back = PlugBoard(kSecondPath, u"SN-2");
        window.TimerTick();
        EXPECT_EQ(dialog.DevicePath(), kFirstPath);
        EXPECT_TRUE(bus.OutputTexts(back).empty());
        EXPECT_EQ(BoardMenu(window), (std::vector<std::u16string>{u"SN-1*", u"SN-2"}));
    });
}

// With one board the system menu is what it is without any; the board menu comes with a second
// board and goes with it.
TEST_F(BoardMenuTest, ShownOnlyWhileTwoBoardsArePresent) {
    std::vector<headless::SystemMenuItem> withoutBoards;
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        window.TimerTick();
        withoutBoards = window.SystemMenu();
    });
    PlugBoard(kFirstPath, u"SN-1");
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        EXPECT_EQ(window.SystemMenu(), withoutBoards);

        const sim::DeviceId second = PlugBoard(kSecondPath, u"SN-2");
        window.TimerTick();
        EXPECT_EQ(BoardMenu(window), (std::vector<std::u16string>{u"SN-1*", u"SN-2"}));
        EXPECT_EQ(window.SystemMenu().back().text, kBoardMenuText) << "at the end";

        // A later search names the boards it found before as it did: it asks no device again.
        bus.SetSerialNumberReadFails(second, true);
        clock.Advance(SearchSchedule::kSafetyPeriodWhileConnected);
        window.TimerTick();
        EXPECT_EQ(BoardMenu(window), (std::vector<std::u16string>{u"SN-1*", u"SN-2"}));

        bus.Detach(second);
        window.TimerTick();
        EXPECT_EQ(window.SystemMenu(), withoutBoards);
    });
}

}  // namespace
}  // namespace porvik_test
