// The hand-over of control changes from other threads to the UI thread, on a window that counts
// the wake-ups it is asked for: what is applied, how often the UI thread is woken, and that a
// cleared target (a destroyed window) is never touched again.
#include "afx/control_update_queue.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/passive_sink.h"
#include "platform/headless/headless_window_system.h"

namespace {

namespace w = afx::win;

constexpr int kLabel = 10;
constexpr int kBox = 11;
constexpr int kOtherBox = 12;

constexpr std::array kControls = {
    afx::ControlSpec{kLabel, afx::ControlClass::Static, u"start", 0, 0, 10, 10, w::kWsChild},
    afx::ControlSpec{kBox, afx::ControlClass::Button, u"", 0, 0, 10, 10,
                     w::kWsChild | w::kBsAutoCheckBox},
    afx::ControlSpec{kOtherBox, afx::ControlClass::Button, u"", 0, 0, 10, 10,
                     w::kWsChild | w::kBsAutoCheckBox},
};

const afx::DialogSpec kSpec{
    .templateId = 1,
    .caption = u"",
    .x = 0,
    .y = 0,
    .cx = 50,
    .cy = 50,
    .style = w::kWsPopup,
    .exStyle = 0,
    .fontName = u"",
    .fontPointSize = 9,
    .controls = kControls,
    .initialListItems = {},
};

// Counts the wake-ups asked for, and keeps the delays of the calls scheduled, which it can
// refuse to arrange.
class CountingWindow : public headless::Window {
  public:
    CountingWindow(afx::DialogSink& sink, headless::WindowSystem& system)
        : Window(kSpec, sink, system) {}
    bool RequestDeferredWork() override {
        ++wakeUps;
        return Window::RequestDeferredWork();
    }
    void SetCheck(int id, int state) override {
        ++checksSet;
        Window::SetCheck(id, state);
    }
    bool ScheduleDeferredWork(std::chrono::milliseconds delay) override {
        scheduledDelays.push_back(delay);
        return !refuseSchedules && Window::ScheduleDeferredWork(delay);
    }
    std::atomic<int> wakeUps = 0;
    int checksSet = 0;
    std::vector<std::chrono::milliseconds> scheduledDelays;
    bool refuseSchedules = false;
};

using Update = afx::ControlUpdateQueue::Update;
using Property = afx::ControlUpdateQueue::Property;

class ControlUpdateQueueTest : public ::testing::Test {
  protected:
    test_support::PassiveSink sink;
    headless::WindowSystem system;
    CountingWindow window{sink, system};
    // The time the display period is measured by; the test moves it.
    afx::ControlUpdateQueue::Clock::time_point now{};
    afx::ControlUpdateQueue queue{[this] { return now; }};
};

using std::chrono::milliseconds;

TEST_F(ControlUpdateQueueTest, OneWakeUpUntilAppliedAndTheNewestChangePerControlWins) {
    queue.SetTarget(&window);
    EXPECT_TRUE(queue.Post({kLabel, Property::Text, u"older", 0}));
    EXPECT_TRUE(queue.Post({kBox, Property::Check, {}, w::kBstChecked}));
    EXPECT_TRUE(queue.Post({kLabel, Property::Text, u"newer", 0}));
    EXPECT_EQ(window.wakeUps, 1);
    EXPECT_EQ(window.Control(kLabel).text, u"start");

    queue.ApplyPending();
    EXPECT_EQ(window.Control(kLabel).text, u"newer");
    EXPECT_EQ(window.Control(kBox).check, w::kBstChecked);

    EXPECT_TRUE(queue.Post({kLabel, Property::Text, u"after", 0}));
    EXPECT_EQ(window.wakeUps, 2);
}

// A stream of replies posts the same controls over and over: each post takes the place of the
// pending change to its control, in whatever order they come, so that one change a control is
// applied.
TEST_F(ControlUpdateQueueTest, ChecksAndTextsPostedTogetherReplaceThePendingChangeOfTheirControl) {
    using Check = std::pair<int, int>;
    queue.SetTarget(&window);
    const Check first[] = {{kBox, w::kBstChecked}, {kOtherBox, w::kBstChecked}};
    const Check reversed[] = {{kOtherBox, w::kBstUnchecked}, {kBox, w::kBstUnchecked}};
    const Check boxAgain[] = {{kBox, w::kBstChecked}};
    ASSERT_TRUE(queue.PostChecks(first));
    ASSERT_TRUE(queue.PostText(kLabel, u"first"));
    ASSERT_TRUE(queue.PostChecks(reversed));
    ASSERT_TRUE(queue.PostText(kLabel, u"second"));
    ASSERT_TRUE(queue.PostChecks(boxAgain));
    EXPECT_EQ(window.wakeUps, 1);

    queue.ApplyPending();
    EXPECT_EQ(window.Control(kLabel).text, u"second");
    EXPECT_EQ(window.Control(kBox).check, w::kBstChecked);
    EXPECT_EQ(window.Control(kOtherBox).check, w::kBstUnchecked);
    EXPECT_EQ(window.checksSet, 1);

    // After the queue has emptied, as after the last post's place.
    const Check other[] = {{kOtherBox, w::kBstChecked}};
    now += afx::ControlUpdateQueue::kDisplayPeriod;
    ASSERT_TRUE(queue.PostChecks(other));
    queue.ApplyPending();
    EXPECT_EQ(window.Control(kOtherBox).check, w::kBstChecked);
}

// A poster that reads the same generation as before its last post knows that post still pending:
// posts, held-back calls and empty calls leave it; taking the changes to apply them, dropping
// them and a new target move it on.
TEST_F(ControlUpdateQueueTest, GenerationMovesOnOnlyWhenPendingChangesAreTakenOrDropped) {
    queue.SetTarget(&window);
    std::uint64_t seen = queue.Generation();
    const auto movedOn = [&] {
        const std::uint64_t now = queue.Generation();
        return std::exchange(seen, now) != now;
    };
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"first", 0}));
    EXPECT_FALSE(movedOn()) << "a post";
    queue.ApplyPending();
    EXPECT_TRUE(movedOn()) << "applied";
    queue.ApplyPending();
    EXPECT_FALSE(movedOn()) << "a call with nothing pending";

    now += milliseconds(1);
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"held", 0}));
    queue.ApplyPending();
    EXPECT_FALSE(movedOn()) << "held back for the display period";
    queue.DropPending({});
    EXPECT_TRUE(movedOn()) << "dropped";
    queue.SetTarget(nullptr);
    EXPECT_TRUE(movedOn()) << "target cleared";
}

TEST_F(ControlUpdateQueueTest, ChangesAreAppliedAtMostOnceADisplayPeriod) {
    static_assert(afx::ControlUpdateQueue::kDisplayPeriod == milliseconds(15));
    queue.SetTarget(&window);
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"first", 0}));
    queue.ApplyPending();
    EXPECT_EQ(window.Control(kLabel).text, u"first");

    // 5 ms later: held back, and a call is asked for when the period ends.
    now += milliseconds(5);
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"held", 0}));
    queue.ApplyPending();
    EXPECT_EQ(window.Control(kLabel).text, u"first");
    EXPECT_EQ(window.scheduledDelays, std::vector<milliseconds>{milliseconds(10)});
    // Changes that come meanwhile ride on that call: no wake-up of their own.
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"newest", 0}));
    EXPECT_EQ(window.wakeUps, 2);

    // A call a little early is put off again.
    now += milliseconds(9);
    queue.ApplyPending();
    EXPECT_EQ(window.Control(kLabel).text, u"first");
    EXPECT_EQ(window.scheduledDelays.back(), milliseconds(1));

    now += milliseconds(1);
    queue.ApplyPending();
    EXPECT_EQ(window.Control(kLabel).text, u"newest");
    EXPECT_EQ(window.scheduledDelays.size(), 2u);
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"next", 0}));
    EXPECT_EQ(window.wakeUps, 3);
}

// Holding changes back for a call that will never come would leave the controls stale.
TEST_F(ControlUpdateQueueTest, ChangesAreAppliedAtOnceWhenNoLaterCallCanBeArranged) {
    window.refuseSchedules = true;
    queue.SetTarget(&window);
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"first", 0}));
    queue.ApplyPending();
    now += milliseconds(1);
    ASSERT_TRUE(queue.Post({kBox, Property::Check, {}, w::kBstChecked}));
    queue.ApplyPending();
    EXPECT_EQ(window.scheduledDelays.size(), 1u);
    EXPECT_EQ(window.Control(kBox).check, w::kBstChecked);
    // Nothing is on its way any more: the next change asks for a wake-up.
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"next", 0}));
    EXPECT_EQ(window.wakeUps, 3);
}

TEST_F(ControlUpdateQueueTest, ClearedTargetRefusesPostsAsksForNoWakeUpAndDropsWhatWasPending) {
    queue.SetTarget(&window);
    ASSERT_TRUE(queue.Post({kLabel, Property::Text, u"pending", 0}));
    queue.SetTarget(nullptr);
    EXPECT_FALSE(queue.Post({kLabel, Property::Text, u"refused", 0}));
    EXPECT_EQ(window.wakeUps, 1);

    // A target set again starts empty and wakes the UI thread for its first change.
    queue.SetTarget(&window);
    queue.ApplyPending();
    EXPECT_EQ(window.Control(kLabel).text, u"start");
    EXPECT_TRUE(queue.Post({kLabel, Property::Text, u"fresh", 0}));
    EXPECT_EQ(window.wakeUps, 2);
}

TEST_F(ControlUpdateQueueTest, NoWakeUpReachesTheWindowOnceClearingHasReturned) {
    queue.SetTarget(&window);
    std::atomic<bool> stop = false;
    std::atomic<int> refused = 0;
    std::thread poster([&] {
        for (int n = 0; !stop; ++n) {
            if (!queue.Post({kLabel, Property::Text, n % 2 ? u"odd" : u"even", 0})) {
                ++refused;
            }
        }
    });
    // The UI thread applies while the flood goes on, so each round asks for a new wake-up.
    while (window.wakeUps < 20) {
        now += afx::ControlUpdateQueue::kDisplayPeriod;
        queue.ApplyPending();
    }
    queue.SetTarget(nullptr);
    const int wakeUpsAtClear = window.wakeUps;
    while (refused < 200) {
        std::this_thread::yield();
    }
    stop = true;
    poster.join();
    EXPECT_EQ(window.wakeUps, wakeUpsAtClear);
}

}  // namespace
