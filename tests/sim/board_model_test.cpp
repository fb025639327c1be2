/*
 * Drives the simulated board through its bus as a host program would, with text commands going out
 * as reports and replies read back in order. A Host opens a link by path, and Decode passes the
 * text of a reply to the program's own decoder, so the board and the decoder are checked against
 * each other. Streaming, the time away after a boot and the ADC wave follow a manual clock that
 * moves when a test advances it. Several tests send "v" as a marker: whatever is read before the
 * version text had been queued earlier.
 */
#include "platform/sim/board_model.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/report_framing.h"
#include "protocol/reply_decoder.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

// Real time, not the manual clock's. It bounds a write and the wait for a reply, so a reply that
// does not come fails a test instead of hanging it.
constexpr auto kReplyTimeout = 5s;

// The host side of the bus: one link to the board's path.
class Host {
  public:
    // If the open yields no link, Send returns false. Receive uses the link unchecked, so call it
    // after a Send that succeeded.
    Host(SimBus& bus, const std::u16string& path) : link_(bus.Open(path)) {}

    bool Send(const std::string& command) {
        const Report report = device::BuildOutputReport(command, 64);
        // A missing link and any outcome but Written both give false, which is how the tests see
        // that a board has gone.
        return link_ && link_->WriteReport(report.data(), report.size(), kReplyTimeout) ==
                            device::WriteOutcome::Written;
    }

    // The next reply's text, or nothing once `timeout` has passed (the link is then closed,
    // which is how a read under way is ended).
    std::optional<std::string> Receive(std::chrono::milliseconds timeout = kReplyTimeout) {
        // ReadReport blocks and takes no timeout, so it runs on its own thread while this one
        // keeps the time.
        auto read = std::async(std::launch::async, [this] {
            Report report(65);
            const device::ReadOutcome outcome = link_->ReadReport(report.data(), report.size());
            return outcome == device::ReadOutcome::Completed
                       ? std::optional(std::string(device::InputReportText(report)))
                       : std::nullopt;
        });
        // The close must come before get(), which waits for the read to return and would otherwise
        // block as long as the board is silent. The link is not reopened, so a Host is of no more
        // use after a timeout.
        if (read.wait_for(timeout) == std::future_status::timeout)
            link_->Close();
        return read.get();
    }

  private:
    const std::unique_ptr<device::HidLink> link_;
};

// A missing reply is decoded as empty text. Widening byte by byte suits ASCII replies. The caller
// owns the state, so one record can collect several replies.
protocol::ReplyForm Decode(const std::optional<std::string>& text,
                           protocol::BoardStateRecord& state) {
    const std::string bytes = text.value_or("");
    return protocol::DecodeReply(std::u16string(bytes.begin(), bytes.end()), state);
}

// Compared whole, since the streaming tests tell this marker from input replies by its exact text.
constexpr std::string_view kVersionReply = "ver 1.0 HID I/O board (simulated)";

// A board that lives by a clock the test moves.
struct ClockedBoard {
    // The options are a copy, so the caller's own keep their clock pointer as it was. Any clock
    // set by the caller is replaced here.
    explicit ClockedBoard(BoardOptions options = {}) {
        options.clock = &clock;
        board = AttachBoard(bus, std::move(options));
    }

    // The order matters: members are destroyed in reverse, so the board is released while the bus
    // and the clock it was given still exist.
    SimBus bus;
    ManualClock clock;
    std::shared_ptr<BoardModel> board;
};

TEST(BoardModelTest, AttachesWithTheProductsIdsAndReportLengths) {
    SimBus bus;
    const auto board = AttachBoard(bus);
    EXPECT_TRUE(bus.IsAttached(board->Id()));
    std::vector<std::optional<device::HidIds>> ids;
    bus.EnumerateInterfaces([&](device::HidInterfaceEntry& entry) {
        ids.push_back(entry.ReadIds());
        return false;
    });
    EXPECT_EQ(ids, (std::vector<std::optional<device::HidIds>>{device::HidIds{0x04D8, 0x003F}}));

    const auto link = bus.Open(DefaultBoardDescription().path);
    ASSERT_TRUE(link);
    const auto caps = link->ReadCaps();
    ASSERT_TRUE(caps);
    // One byte of report ID and 64 bytes of text.
    EXPECT_EQ(caps->inputReportByteLength, 65);
    EXPECT_EQ(caps->outputReportByteLength, 65);
}

TEST(BoardModelTest, AnswersEachCommandInOrderOnTheBus) {
    SimBus bus;
    const auto board = AttachBoard(bus);
    // The value has bits in both its high and its low byte, so a reply that lost either would not
    // match.
    board->SetAdcValue(5, 0x201);
    Host host(bus, DefaultBoardDescription().path);

    // All eight commands are sent before the first reply is read, so the replies must queue up and
    // keep the order of the commands.
    for (const char* command : {"v", "i", "s b 0x30 0x00, c 0x0f", "p l 0xc0, l 0xf0", "g",
                                "f a 0x0010", "a 0x05", "nonsense"}) {
        ASSERT_TRUE(host.Send(command)) << command;
    }
    protocol::BoardStateRecord state;
    EXPECT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::None) << "version";
    EXPECT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::PortState) << "greeting";
    // The value before "s" changes it. The later check for 0x0f therefore shows that the command
    // took effect.
    EXPECT_EQ(state.m_nPortCDirections, 0xff);
    EXPECT_EQ(host.Receive(), "ok");
    EXPECT_EQ(host.Receive(), "ok");
    ASSERT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::PortState);
    // The "g" reply reflects both commands before it: "s" set the directions by port name, while
    // the first "l" of "p" went to port B and the second to port C.
    EXPECT_EQ(state.m_nPortBDirections, 0x30);
    EXPECT_EQ(state.m_nPortBLevels, 0xc0);
    EXPECT_EQ(state.m_nPortCDirections, 0x0f);
    EXPECT_EQ(state.m_nPortCLevels, 0xf0);
    EXPECT_EQ(host.Receive(), "ok");
    ASSERT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::Adc);
    EXPECT_EQ(state.m_nAdcValue, 0x201);
    const auto error = host.Receive();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("err ")) << *error;
    // Read from the model itself, because the last port state reply was made before "f" and "a"
    // ran.
    EXPECT_EQ(board->Registers(Port::C).analog, 0x02);
}

TEST(BoardModelTest, StreamsInputRepliesOnePerPeriodUntilT) {
    BoardOptions options;
    options.streamPeriod = 10ms;
    ClockedBoard clocked(options);
    clocked.board->SetAdcValue(7, 0x0ab);
    clocked.board->SetExternalInputs(Port::C, 0xff, 0x3c);
    Host host(clocked.bus, DefaultBoardDescription().path);
    ASSERT_TRUE(host.Send("A 0x07"));

    // A version request answers at once: whatever reached the host before its reply came first.
    clocked.clock.Advance(9ms);
    ASSERT_TRUE(host.Send("v"));
    EXPECT_EQ(host.Receive(), kVersionReply) << "no reply before the first period has passed";
    for (int reply = 0; reply < 3; ++reply) {
        // The clock already stands at 9 ms, so 1 ms completes the first period and each later pass
        // adds a whole one.
        clocked.clock.Advance(reply == 0 ? 1ms : 10ms);
        // A fresh record for each pass, so that values left from the reply before cannot satisfy
        // the checks.
        protocol::BoardStateRecord state;
        ASSERT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::Input) << reply;
        EXPECT_EQ(state.m_nAdcValue, 0x0ab);
        EXPECT_EQ(state.m_nPortCLevels, 0x3c);
        ASSERT_TRUE(host.Send("v"));
        EXPECT_EQ(host.Receive(), kVersionReply) << "one reply per period, " << reply;
    }

    ASSERT_TRUE(host.Send("T"));
    // Asked straight after the write, so the board must have carried out the command by the time
    // Send returns.
    EXPECT_EQ(clocked.board->Streaming(), StreamSource::None);
    clocked.clock.Advance(100ms);
    ASSERT_TRUE(host.Send("v"));
    EXPECT_EQ(host.Receive(), kVersionReply) << "nothing streamed after T";
}

TEST(BoardModelTest, StreamMakesUpForRepliesThatFellDueLateButNotForAStall) {
    BoardOptions options;
    options.streamPeriod = 10ms;
    ClockedBoard clocked(options);
    Host host(clocked.bus, DefaultBoardDescription().path);
    // Input replies up to the version reply that a "v" sent after `advance` brings.
    const auto repliesAfter = [&](std::chrono::milliseconds advance) {
        clocked.clock.Advance(advance);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // lambda returns a count.
        EXPECT_TRUE(host.Send("v"));
        int inputs = 0;
        // Ends at the marker, or after the timeout if no further reply comes.
        for (auto text = host.Receive(); text && *text != kVersionReply; text = host.Receive())
            ++inputs;
        return inputs;
    };
    ASSERT_TRUE(host.Send("P"));
    // Replies fell due at 10, 20 and 30 ms, and the clock jumps to 35 ms past all three.
    EXPECT_EQ(repliesAfter(35ms), 3) << "a clock that woke three periods late";
    // The clock reaches 40 ms, the fourth due time. Had the schedule restarted at the late wake at
    // 35 ms, nothing would be due before 45 ms.
    EXPECT_EQ(repliesAfter(5ms), 1) << "back on its schedule";
    // A hundred replies fell due up to 1040 ms. Making up for them all would flood the host, so at
    // most two may come.
    EXPECT_LE(repliesAfter(1000ms), 2) << "a stall of a hundred periods";
    EXPECT_EQ(repliesAfter(10ms), 1) << "on a schedule from the stall's end";
}

TEST(BoardModelTest, BootLeavesTheBusAndComesBackFreshAfterItsAwayTime) {
    BoardOptions options;
    options.bootAwayTime = 30ms;
    ClockedBoard clocked(options);
    SimBus& bus = clocked.bus;
    // Kept from before the boot, because the board has another ID when it comes back.
    const DeviceId before = clocked.board->Id();
    {
        Host host(bus, DefaultBoardDescription().path);
        // Clears the directions, so the power-on values checked at the end can come from nothing
        // but a reset.
        ASSERT_TRUE(host.Send("s b 0x00 0x00, c 0x00"));
        ASSERT_TRUE(host.Send("P"));
        ASSERT_TRUE(host.Send("Boot"));
        EXPECT_FALSE(bus.IsAttached(before)) << "gone as soon as it restarts";
        EXPECT_FALSE(host.Send("g"));
    }
    clocked.clock.Advance(29ms);
    EXPECT_FALSE(clocked.board->OnBus());
    clocked.clock.Advance(1ms);
    ASSERT_TRUE(clocked.board->OnBus());
    EXPECT_NE(clocked.board->Id(), before);
    EXPECT_EQ(clocked.board->Streaming(), StreamSource::None);

    // The old link does not follow the board to its new attachment, so the same path is opened
    // again.
    Host host(bus, DefaultBoardDescription().path);
    ASSERT_TRUE(host.Send("i"));
    protocol::BoardStateRecord state;
    ASSERT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::PortState);
    EXPECT_EQ(state.m_nPortBDirections, 0xf0);
    EXPECT_EQ(state.m_nPortCDirections, 0xff);
}

TEST(BoardModelTest, DestroyedBoardLeavesTheBusAndStaysAway) {
    BoardOptions options;
    options.streamPeriod = 1ms;
    options.bootAwayTime = 20ms;
    ClockedBoard clocked(options);
    SimBus& bus = clocked.bus;
    const std::u16string path = DefaultBoardDescription().path;

    const DeviceId streamingId = clocked.board->Id();
    Host host(bus, path);
    ASSERT_TRUE(host.Send("P"));
    clocked.clock.Advance(1ms);
    ASSERT_TRUE(host.Receive());
    // This must be the last reference, since the board leaves the bus when it is destroyed. The
    // reply just read shows that it was streaming at that moment.
    clocked.board.reset();
    EXPECT_FALSE(bus.IsAttached(streamingId));
    EXPECT_FALSE(host.Send("g"));

    // ClockedBoard set the clock in its own copy, so these options still need one.
    options.clock = &clocked.clock;
    auto booting = AttachBoard(bus, options);
    Host second(bus, path);
    ASSERT_TRUE(second.Send("Boot"));
    booting.reset();
    // Well past the 20 ms away time: a return still scheduled for the destroyed board would show
    // here.
    clocked.clock.Advance(100ms);
    int present = 0;
    bus.EnumerateInterfaces([&](device::HidInterfaceEntry&) {
        ++present;
        return false;
    });
    EXPECT_EQ(present, 0) << "a board destroyed in its bootloader does not come back";
}

TEST(BoardModelTest, AdcWaveFollowsTheClockWithAn5AQuarterPeriodBehindAn4) {
    BoardOptions options;
    options.adcWave = true;
    ClockedBoard clocked(options);
    Host host(clocked.bus, DefaultBoardDescription().path);
    const auto sample = [&](const char* command) {
        protocol::BoardStateRecord state;
        EXPECT_TRUE(host.Send(command));
        EXPECT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::Adc);
        return state.m_nAdcValue;
    };
    // An 8 s wave around mid-scale: 873 and 150 are mid-scale plus and minus sin(45 degrees).
    const std::array<std::pair<std::int32_t, std::int32_t>, 4> expected = {
        {{873, 873}, {873, 150}, {150, 150}, {150, 873}}};
    // Samples fall at 1, 3, 5 and 7 s, which is 45, 135, 225 and 315 degrees of the wave. Each is
    // equally far from mid-scale, so two values cover the whole table.
    clocked.clock.Advance(1000ms);
    for (const auto& [an4, an5] : expected) {
        EXPECT_EQ(sample("a 0x04"), an4);
        EXPECT_EQ(sample("a 0x05"), an5);
        clocked.clock.Advance(2000ms);
    }
}

}  // namespace
}  // namespace sim
