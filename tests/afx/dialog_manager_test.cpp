// The dialog manager that the Qt and headless window systems share, on the headless one with a
// sink that handles only what a case tells it to: what Send returns, the first focus, the
// default handling of the close box, where Enter and Esc go, timers, and that an ended dialog
// hears nothing more.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "afx/ui_port.h"
#include "platform/headless/headless_window_system.h"

namespace {

namespace w = afx::win;

// The ids only have to differ from each other and from kIdOk and kIdCancel, which the same dialog
// uses. The cases name controls by id, while the order that decides the first focus is that of
// kControls.
constexpr int kDisabledButton = 10;
constexpr int kHiddenButton = 11;
constexpr int kLogBox = 12;
constexpr int kPushButton = 13;
constexpr int kCheckbox = 14;

// The hidden button takes this style with the visible bit removed and the disabled one adds a bit
// to it, so each differs from a focusable control in a single respect.
constexpr std::uint32_t kTabStop = w::kWsChild | w::kWsVisible | w::kWsTabStop;

// The order matters. The first two entries are tab stops that can't take the focus, one disabled
// and one hidden, so a search for the first focus has to pass both before it reaches the log box.
// OK is the only entry with the default push button style, which makes it the target when Enter
// isn't used by the focused control.
constexpr std::array kControls = {
    afx::ControlSpec{kDisabledButton, afx::ControlClass::Button, u"", 0, 0, 10, 10,
                     kTabStop | w::kWsDisabled},
    afx::ControlSpec{kHiddenButton, afx::ControlClass::Button, u"", 0, 0, 10, 10,
                     kTabStop & ~w::kWsVisible},
    afx::ControlSpec{kLogBox, afx::ControlClass::Edit, u"", 0, 0, 10, 10,
                     kTabStop | w::kEsMultiLine | w::kEsWantReturn},
    afx::ControlSpec{kPushButton, afx::ControlClass::Button, u"", 0, 0, 10, 10, kTabStop},
    afx::ControlSpec{kCheckbox, afx::ControlClass::Button, u"", 0, 0, 10, 10,
                     kTabStop | w::kBsAutoCheckBox},
    afx::ControlSpec{w::kIdOk, afx::ControlClass::Button, u"OK", 0, 0, 10, 10,
                     kTabStop | w::kBsDefPushButton},
    afx::ControlSpec{w::kIdCancel, afx::ControlClass::Button, u"Cancel", 0, 0, 10, 10, kTabStop},
};

const afx::DialogSpec kSpec{
    .templateId = 1,
    .caption = u"test",
    .x = 0,
    .y = 0,
    .cx = 100,
    .cy = 100,
    .style = w::kWsPopup | w::kWsSysMenu,
    .exStyle = 0,
    .fontName = u"",
    .fontPointSize = 9,
    .controls = kControls,
    .initialListItems = {},
};

// The third argument of OnMessage isn't kept, so two messages that differ only there compare
// equal.
struct Message {
    unsigned message;
    std::uintptr_t wParam;
    bool operator==(const Message&) const = default;
};

// A button's click notification code is 0 and sits in the high word of wParam, so the whole wParam
// of a click equals the control's id.
Message Clicked(int id) {
    return {w::kWmCommand, static_cast<std::uintptr_t>(id)};
}

// Records every message but painting, and handles those in `answers` with the result given
// there; the rest it leaves to the dialog manager.
class ScriptedSink final : public afx::DialogSink {
  public:
    void AttachWindow(afx::DialogWindow*) override {}
    std::intptr_t OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t,
                            bool& handled) override {
        // Recording comes before the lookup, so a message shows up in `received` whether or not it
        // has an answer.
        received.push_back({message, wParam});
        const auto answer = answers.find(message);
        // Having an entry is what counts, not its value: an answer of 0 still marks the message as
        // handled, while a message without an entry returns 0 with `handled` false and gets the
        // default treatment.
        handled = answer != answers.end();
        return handled ? answer->second : 0;
    }
    void OnDeferredWork() override {}
    void DetachWindow() override {}

    std::map<unsigned, std::intptr_t> answers;
    std::vector<Message> received;
};

class DialogManagerTest : public ::testing::Test {
  protected:
    // The script has to be queued before RunModal, which runs it while the dialog is open. Each
    // script ends the dialog itself, and the id it gives to EndDialog comes back as the result.
    std::intptr_t Run(ScriptedSink& sink, headless::WindowSystem::Script script) {
        ui.OnNextModal(std::move(script));
        return ui.RunModal(kSpec, sink);
    }

    headless::WindowSystem ui;
};

TEST_F(DialogManagerTest, SendReturnsTheSinksResultOrTheDefaultsAndInitDialogAsksForFocus) {
    struct Case {
        const char* what;
        bool handled;
        std::intptr_t answer;
        int focus;
    };
    const Case cases[] = {
        {"left alone: TRUE, the first enabled, shown tab stop", false, 0, kLogBox},
        {"answered TRUE", true, 1, kLogBox},
        {"answered FALSE: no focus given", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSink sink;
        // Without this condition the first case would answer 0, which is a handled FALSE, and
        // would no longer test the default.
        if (c.handled) {
            sink.answers[w::kWmInitDialog] = c.answer;
        }
        sink.answers[w::kWmQueryDragIcon] = 42;
        Run(sink, [&](headless::Window& window) {
            // Opening the dialog has already sent the init message by now, so this sees the focus
            // that the sink's answer led to.
            EXPECT_EQ(window.Focus(), c.focus);
            // Unanswered, the init message yields the default of 1; answered, the sink's own value
            // comes back, for example 0 in the third case.
            EXPECT_EQ(window.Send(w::kWmInitDialog, 0, 0), c.handled ? c.answer : 1);
            EXPECT_EQ(window.Send(w::kWmQueryDragIcon, 0, 0), 42);
            // No case answers this message, so the 0 is the default result.
            EXPECT_EQ(window.Send(w::kWmEraseBkgnd, 0, 0), 0);
            window.EndDialog(w::kIdOk);
        });
    }
}

TEST_F(DialogManagerTest, TheCloseBoxBecomesCancelUnlessTheSinkTakesAStepOfIt) {
    const Message close{w::kWmSysCommand, w::kScClose};
    const Message closeMessage{w::kWmClose, 0};
    ScriptedSink leaving;
    Run(leaving, [&](headless::Window& window) {
        // Drops what opening the dialog sent, so that the comparison covers the close sequence
        // alone.
        leaving.received.clear();
        window.SystemCommand(w::kScClose);
        EXPECT_EQ(leaving.received,
                  (std::vector<Message>{close, closeMessage, Clicked(w::kIdCancel)}));
        EXPECT_FALSE(window.Ended()) << "only the program ends the dialog";
        window.EndDialog(w::kIdOk);
    });

    ScriptedSink takingClose;
    // The answer of 0 is enough to stop the sequence: the close message counts as handled, so no
    // Cancel click follows it.
    takingClose.answers[w::kWmClose] = 0;
    Run(takingClose, [&](headless::Window& window) {
        takingClose.received.clear();
        window.SystemCommand(w::kScClose);
        EXPECT_EQ(takingClose.received, (std::vector<Message>{close, closeMessage}));
        window.EndDialog(w::kIdOk);
    });
}

TEST_F(DialogManagerTest, EnterAndEscapeGoWhereTheDialogManagerSendsThem) {
    struct Case {
        const char* what;
        int focus;  // 0: none
        bool enter;
        bool defaultButtonEnabled;
        std::vector<Message> sent;
    };
    const Case cases[] = {
        {"a focused push button is clicked", kPushButton, true, true, {Clicked(kPushButton)}},
        {"the log box keeps Enter", kLogBox, true, true, {}},
        {"a checkbox passes it to the default button", kCheckbox, true, true, {Clicked(w::kIdOk)}},
        {"with no focus the default button", 0, true, true, {Clicked(w::kIdOk)}},
        {"a disabled default button is not clicked", kCheckbox, true, false, {}},
        {"Esc clicks Cancel, even in the log box", kLogBox, false, true, {Clicked(w::kIdCancel)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSink sink;
        // The controls include a log box that would otherwise get the focus on opening, and the
        // case with focus 0 needs a dialog where nothing has it.
        sink.answers[w::kWmInitDialog] = 0;  // no first focus
        sink.answers[w::kWmCommand] = 0;
        Run(sink, [&](headless::Window& window) {
            // Set for every case, although only the disabled one differs from how the control was
            // created.
            window.EnableItem(w::kIdOk, c.defaultButtonEnabled);
            if (c.focus != 0) {
                ASSERT_TRUE(window.SetFocus(c.focus));
            }
            // Cleared after the setup, so `sent` has to list only what the key press causes.
            sink.received.clear();
            c.enter ? window.PressEnter() : window.PressEscape();
            EXPECT_EQ(sink.received, c.sent);
            window.EndDialog(w::kIdOk);
        });
    }
}

TEST_F(DialogManagerTest, ATimerSetAgainIsReplacedAndAnEndedDialogHearsNothingMore) {
    ScriptedSink sink;
    // The result is 7 because the first EndDialog decides it; the later call with 8 changes
    // nothing.
    EXPECT_EQ(Run(sink,
                  [&](headless::Window& window) {
                      EXPECT_TRUE(window.SetTimer(1, 50));
                      EXPECT_TRUE(window.SetTimer(1, 10));  // replaces the first
                      EXPECT_TRUE(window.SetTimer(2, 20));
                      EXPECT_TRUE(window.KillTimer(2));
                      EXPECT_FALSE(window.KillTimer(2));
                      // Timer 1 was set at 50 and then at 10, and timer 2 was killed, so one entry
                      // with the later interval is left.
                      EXPECT_EQ(window.Timers(), (std::map<std::uintptr_t, unsigned>{{1, 10}}));
                      EXPECT_FALSE(window.TimerTick(2));
                      // Shows that timer 1 is live before the end, so its refusal further down
                      // comes from the dialog having ended.
                      ASSERT_TRUE(window.TimerTick(1));

                      window.EndDialog(7);
                      window.EndDialog(8);
                      // Emptied after the dialog has ended but before the window goes, so the
                      // destroy message is the only one that the check after Run may find.
                      sink.received.clear();
                      EXPECT_FALSE(window.TimerTick(1));
                      EXPECT_FALSE(window.Click(kPushButton));
                      window.PressEnter();
                      window.PressEscape();
                      window.SystemCommand(w::kScClose);
                      window.Paint();
                      EXPECT_EQ(sink.received, std::vector<Message>{});
                  }),
              7);
    // Then the window goes.
    EXPECT_EQ(sink.received, (std::vector<Message>{{w::kWmDestroy, 0}}));
}

}  // namespace
