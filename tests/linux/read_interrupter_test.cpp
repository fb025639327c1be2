#include "platform/linux/read_interrupter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "blocked_threads.h"

namespace {

using namespace std::chrono_literals;
using linux_hid::ReadInterrupter;

constexpr auto kDeadlockLimit = 10s;

// A pipe that nobody writes to: a read of it blocks until a signal ends it.
class SilentPipe {
  public:
    SilentPipe() { EXPECT_EQ(::pipe(m_ends), 0); }
    ~SilentPipe() {
        ::close(m_ends[0]);
        ::close(m_ends[1]);
    }
    SilentPipe(const SilentPipe&) = delete;
    SilentPipe& operator=(const SilentPipe&) = delete;

    // -1 with errno EINTR when a signal ended it.
    ssize_t Read() {
        char byte;
        return ::read(m_ends[0], &byte, 1);
    }

  private:
    int m_ends[2] = {-1, -1};
};

struct ReadEnd {
    bool sawInterruptedBefore = false;
    bool endedBySignal = false;
    bool sawInterruptedAfter = false;
};

TEST(ReadInterrupterTest, InterruptEndsAReadUnderWayAndEveryLaterLookSaysSo) {
    SilentPipe pipe;
    ReadInterrupter interrupter;
    std::atomic<pid_t> readerTid{0};
    auto reader = std::async(std::launch::async, [&] {
        ReadInterrupter::Reading reading(interrupter);
        readerTid = gettid();
        ReadEnd end;
        end.sawInterruptedBefore = interrupter.Interrupted();
        end.endedBySignal = pipe.Read() < 0 && errno == EINTR;
        end.sawInterruptedAfter = interrupter.Interrupted();
        return end;
    });
    while (readerTid == 0) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(linux_test::WaitUntilBlockedReading(readerTid));
    interrupter.Interrupt();
    ASSERT_EQ(reader.wait_for(kDeadlockLimit), std::future_status::ready);
    const ReadEnd end = reader.get();
    EXPECT_FALSE(end.sawInterruptedBefore);
    EXPECT_TRUE(end.endedBySignal);
    EXPECT_TRUE(end.sawInterruptedAfter);
    // With no reader left it returns at once.
    interrupter.Interrupt();
}

// The race that a single signal loses: the reader has looked at Interrupted() and not yet begun
// its read when the signal comes. Here the reader is held in that gap while Interrupt() runs,
// and only then goes on into its read, which must still end.
TEST(ReadInterrupterTest, ReadBegunAfterTheInterruptSignalledStillEnds) {
    SilentPipe pipe;
    ReadInterrupter interrupter;
    std::promise<void> looked;
    std::promise<void> goOn;
    auto reader = std::async(std::launch::async, [&] {
        ReadInterrupter::Reading reading(interrupter);
        ReadEnd end;
        end.sawInterruptedBefore = interrupter.Interrupted();
        looked.set_value();
        goOn.get_future().wait();
        end.endedBySignal = pipe.Read() < 0 && errno == EINTR;
        return end;
    });
    looked.get_future().wait();
    auto interrupting = std::async(std::launch::async, [&] { interrupter.Interrupt(); });
    // Time for Interrupt() to signal the reader while it is in the gap.
    std::this_thread::sleep_for(20 * ReadInterrupter::kResignalPeriod);
    EXPECT_EQ(interrupting.wait_for(0s), std::future_status::timeout)
        << "Interrupt returned while the reader was still to read";
    goOn.set_value();
    ASSERT_EQ(reader.wait_for(kDeadlockLimit), std::future_status::ready)
        << "the read begun after the signal was never ended";
    const ReadEnd end = reader.get();
    EXPECT_FALSE(end.sawInterruptedBefore);
    EXPECT_TRUE(end.endedBySignal);
    EXPECT_EQ(interrupting.wait_for(kDeadlockLimit), std::future_status::ready);
}

}  // namespace
