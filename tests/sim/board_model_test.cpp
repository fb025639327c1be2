#include "platform/sim/board_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/report_framing.h"
#include "protocol/reply_decoder.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr auto kReplyTimeout = 5s;

// The host side of the bus: one write and one read handle on the board's path.
class Host {
  public:
    Host(SimBus& bus, const std::u16string& path)
        : bus_(bus), write_(bus.OpenForWrite(path)), read_(bus.OpenForOverlappedRead(path)) {}
    ~Host() {
        bus_.CloseHandle(write_);
        bus_.CloseHandle(read_);
    }

    bool Send(const std::string& command) {
        const Report report = device::BuildOutputReport(command, 64);
        return bus_.WriteReport(write_, report.data(), report.size(), kReplyTimeout) ==
               device::WriteOutcome::Written;
    }

    // The next reply's text, or nothing once `timeout` has passed (the read handle is then
    // closed, which is how a read under way is ended).
    std::optional<std::string> Receive(std::chrono::milliseconds timeout = kReplyTimeout) {
        auto read = std::async(std::launch::async, [this] {
            Report report(65);
            const device::ReadOutcome outcome =
                bus_.ReadReport(read_, report.data(), report.size());
            return outcome == device::ReadOutcome::Completed
                       ? std::optional(std::string(device::InputReportText(report)))
                       : std::nullopt;
        });
        if (read.wait_for(timeout) == std::future_status::timeout)
            bus_.CloseHandle(read_);
        return read.get();
    }

  private:
    SimBus& bus_;
    device::OsHandle write_;
    device::OsHandle read_;
};

protocol::ReplyForm Decode(const std::optional<std::string>& text,
                           protocol::BoardStateRecord& state) {
    const std::string bytes = text.value_or("");
    return protocol::DecodeReply(std::u16string(bytes.begin(), bytes.end()), state);
}

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(BoardModelTest, AttachesWithTheProductsIdsAndReportLengths) {
    SimBus bus;
    const auto board = AttachBoard(bus);
    EXPECT_TRUE(bus.IsAttached(board->Id()));
    std::vector<std::u16string> hardwareIds;
    bus.EnumerateInterfaces([&](device::HidInterfaceEntry& entry) {
        hardwareIds.push_back(entry.ReadHardwareIds().value_or(u""));
        return false;
    });
    ASSERT_EQ(hardwareIds.size(), 1u);
    EXPECT_TRUE(hardwareIds[0].starts_with(u"HID\\VID_04D8&PID_003F"));

    const device::OsHandle read = bus.OpenForOverlappedRead(DefaultBoardDescription().path);
    const auto caps = bus.ReadCaps(read);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->inputReportByteLength, 65);
    EXPECT_EQ(caps->outputReportByteLength, 65);
    bus.CloseHandle(read);
}

TEST(BoardModelTest, AnswersEachCommandInOrderOnTheBus) {
    SimBus bus;
    const auto board = AttachBoard(bus);
    board->SetAdcValue(5, 0x201);
    Host host(bus, DefaultBoardDescription().path);

    for (const char* command : {"v", "i", "s b 0x30 0x00, c 0x0f", "p l 0xc0, l 0xf0", "g",
                                "f a 0x0010", "a 0x05", "nonsense"}) {
        ASSERT_TRUE(host.Send(command)) << command;
    }
    protocol::BoardStateRecord state;
    EXPECT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::None) << "version";
    EXPECT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::PortState) << "greeting";
    EXPECT_EQ(state.m_nPortCDirections, 0xff);
    EXPECT_EQ(host.Receive(), "ok");
    EXPECT_EQ(host.Receive(), "ok");
    ASSERT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::PortState);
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
    EXPECT_EQ(board->Registers(Port::C).analog, 0x02);
}

TEST(BoardModelTest, StreamsInputRepliesUntilT) {
    SimBus bus;
    BoardOptions options;
    options.streamPeriod = 2ms;
    const auto board = AttachBoard(bus, options);
    board->SetAdcValue(7, 0x0ab);
    board->SetExternalInputs(Port::C, 0xff, 0x3c);
    {
        Host host(bus, DefaultBoardDescription().path);
        ASSERT_TRUE(host.Send("A 0x07"));
        for (int reply = 0; reply < 5; ++reply) {
            protocol::BoardStateRecord state;
            ASSERT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::Input) << reply;
            EXPECT_EQ(state.m_nAdcValue, 0x0ab);
            EXPECT_EQ(state.m_nPortCLevels, 0x3c);
        }
        ASSERT_TRUE(host.Send("T"));
        EXPECT_EQ(board->Streaming(), StreamSource::None);
    }
    // A host that opens after "T" hears nothing more, though many periods pass.
    Host late(bus, DefaultBoardDescription().path);
    EXPECT_EQ(late.Receive(100ms), std::nullopt);
}

TEST(BoardModelTest, StreamRateFollowsThePeriod) {
    SimBus bus;
    BoardOptions options;
    options.streamPeriod = 10ms;
    const auto board = AttachBoard(bus, options);
    Host host(bus, DefaultBoardDescription().path);
    ASSERT_TRUE(host.Send("P"));
    const auto start = std::chrono::steady_clock::now();
    for (int reply = 0; reply < 10; ++reply)
        ASSERT_TRUE(host.Receive());
    // Ten replies ten milliseconds apart cannot come sooner than the tenth period.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 95ms);
}

TEST(BoardModelTest, BootLeavesTheBusAndComesBackFresh) {
    SimBus bus;
    BoardOptions options;
    options.bootAwayTime = 30ms;
    const auto board = AttachBoard(bus, options);
    const DeviceId before = board->Id();
    {
        Host host(bus, DefaultBoardDescription().path);
        ASSERT_TRUE(host.Send("s b 0x00 0x00, c 0x00"));
        ASSERT_TRUE(host.Send("P"));
        ASSERT_TRUE(host.Send("Boot"));
        EXPECT_FALSE(bus.IsAttached(before)) << "gone as soon as it restarts";
        EXPECT_FALSE(host.Send("g"));
    }
    ASSERT_TRUE(WaitFor([&] { return board->OnBus(); }));
    EXPECT_NE(board->Id(), before);
    EXPECT_EQ(board->Streaming(), StreamSource::None);

    Host host(bus, DefaultBoardDescription().path);
    ASSERT_TRUE(host.Send("i"));
    protocol::BoardStateRecord state;
    ASSERT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::PortState);
    EXPECT_EQ(state.m_nPortBDirections, 0xf0);
    EXPECT_EQ(state.m_nPortCDirections, 0xff);
}

TEST(BoardModelTest, DestroyedBoardLeavesTheBusAndStaysAway) {
    SimBus bus;
    BoardOptions options;
    options.streamPeriod = 1ms;
    options.bootAwayTime = 20ms;
    const std::u16string path = DefaultBoardDescription().path;

    auto streaming = AttachBoard(bus, options);
    const DeviceId streamingId = streaming->Id();
    Host host(bus, path);
    ASSERT_TRUE(host.Send("P"));
    ASSERT_TRUE(host.Receive());
    streaming.reset();
    EXPECT_FALSE(bus.IsAttached(streamingId));
    EXPECT_FALSE(host.Send("g"));

    auto booting = AttachBoard(bus, options);
    Host second(bus, path);
    ASSERT_TRUE(second.Send("Boot"));
    booting.reset();
    std::this_thread::sleep_for(60ms);
    int present = 0;
    bus.EnumerateInterfaces([&](device::HidInterfaceEntry&) {
        ++present;
        return false;
    });
    EXPECT_EQ(present, 0) << "a board destroyed in its bootloader does not come back";
}

TEST(BoardModelTest, AdcWaveStaysInRangeAndMoves) {
    SimBus bus;
    BoardOptions options;
    options.adcWave = true;
    const auto board = AttachBoard(bus, options);
    Host host(bus, DefaultBoardDescription().path);
    std::vector<std::int32_t> values;
    for (int sample = 0; sample < 4; ++sample) {
        for (const char* command : {"a 0x04", "a 0x05"}) {
            ASSERT_TRUE(host.Send(command));
            protocol::BoardStateRecord state;
            ASSERT_EQ(Decode(host.Receive(), state), protocol::ReplyForm::Adc);
            EXPECT_GE(state.m_nAdcValue, 0);
            EXPECT_LE(state.m_nAdcValue, BoardFirmware::kAdcFullScale);
            values.push_back(state.m_nAdcValue);
        }
        std::this_thread::sleep_for(100ms);
    }
    // AN4 and AN5 are a quarter period apart; over 300 ms each moves.
    EXPECT_NE(values[0], values[1]);
    EXPECT_NE(values[0], values[6]);
}

}  // namespace
}  // namespace sim
