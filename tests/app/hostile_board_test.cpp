// Hostile boards through the real receive path: spoilt replies, odd report lengths, and boards that
// never answer, refuse every write, stream without end or leave the bus at the worst moments.
// Nothing may crash, hang, read past a buffer (the sanitizer builds run these too) or show what
// the board did not say.
#include <algorithm>
#include <memory>

#include "panel/receive_log.h"
#include "platform/sim/board_firmware.h"
#include "platform/sim/hostile_board.h"
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

using test_support::Wide;
using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr int kAn4ListIndex = 1;
constexpr std::uint16_t kAdcValue = 0x03FF;
constexpr std::size_t kPayload = 64;

class HostileBoardTest : public PorvikTest {
  protected:
    std::shared_ptr<sim::BoardModel> PlugBoard(
        const sim::HostileOptions& hostile = {}, std::chrono::milliseconds streamPeriod = 50ms,
        sim::DeviceDescription description = sim::DefaultBoardDescription()) {
        sim::BoardOptions options;
        options.description = std::move(description);
        options.streamPeriod = streamPeriod;
        options.hostile = hostile;
        auto board = sim::AttachBoard(bus, std::move(options));
        board->SetAdcValue(sim::BoardFirmware::kFirstAdcChannel, kAdcValue);
        return board;
    }

    // The firmware model in the state that `texts` leave it in, beside the board under test.
    static sim::BoardFirmware ReferenceAfter(const Texts& texts) {
        sim::BoardFirmware reference;
        reference.SetAdcValue(sim::BoardFirmware::kFirstAdcChannel, kAdcValue);
        for (const std::string& text : texts) {
            reference.Execute(text);
        }
        return reference;
    }

    // What the log shows of the bytes a board put into a payload: up to the first zero, one unit
    // per byte, cut to a log slot. The bus's code page is ASCII: every byte from 0x80 on shows as
    // the replacement character.
    static std::u16string AsShown(std::string bytes, std::size_t payloadLength) {
        bytes.resize(std::min({bytes.size(), payloadLength, bytes.find('\0')}));
        std::u16string text;
        for (const char byte : bytes) {
            text +=
                static_cast<unsigned char>(byte) < 0x80 ? static_cast<char16_t>(byte) : u'\uFFFD';
        }
        return text.substr(0, panel::ReceiveLog::kSlotUnits - 1);
    }

    // What reached the board once a search has found it again (another device's arrival makes
    // the next tick search) and a port command followed: that search's greeting, if it greeted
    // the board again, would come before the command.
    Texts OutputsAfterASearchThenAPortCommand(headless::Window& window, sim::DeviceId board) {
        const sim::DeviceId decoy = PlugDecoy();
        window.TimerTick();
        window.Click(IDC_PORT_IN);
        bus.Detach(decoy);
        return bus.OutputTexts(board);
    }

    static sim::HostileOptions Damaged(sim::ReplyDamage damage, std::size_t cutLength = 0) {
        sim::HostileOptions hostile;
        hostile.replyDamage = damage;
        hostile.cutLength = cutLength;
        return hostile;
    }
    static sim::HostileOptions Streaming() {
        sim::HostileOptions hostile;
        hostile.streamsWithoutEnd = true;
        return hostile;
    }

    static std::u16string NewestLogLine(const headless::Window& window) {
        const std::u16string log = Text(window, IDC_LOG);
        const auto lineBreak = log.rfind(u"\r\n");
        return lineBreak == std::u16string::npos ? log : log.substr(lineBreak + 2);
    }
};

// One of the three decoded forms and the click that makes the board send it.
struct FormCase {
    const char* name;
    int click;
    bool carriesAdcValue;
};

void PrintTo(const FormCase& formCase, std::ostream* out) {
    *out << formCase.name;
}

class SpoiltReplies : public HostileBoardTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(SpoiltReplies, ShowExactlyWhatTheBoardSentAndNoNumberItDidNotSay) {
    const FormCase& form = GetParam();
    const auto board = PlugBoard({}, 2ms);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        ASSERT_TRUE(window.ChooseListItem(IDC_ADC_CHANNEL, kAn4ListIndex));
        window.Click(form.click);
        Texts reached = bus.OutputTexts(board->Id());
        const std::string lastCommand = reached.back();
        reached.pop_back();
        sim::BoardFirmware reference = ReferenceAfter(reached);
        const std::string reply =
            reference.Execute(lastCommand).reply.value_or(reference.InputReply());

        std::vector<sim::HostileOptions> cases;
        for (std::size_t length = 0; length <= reply.size(); ++length) {
            cases.push_back(Damaged(sim::ReplyDamage::Cut, length));
        }
        cases.push_back(Damaged(sim::ReplyDamage::FillsPayload));
        cases.push_back(Damaged(sim::ReplyDamage::HighBytes));
        // The ADC value may only ever show a number that the digits the board sent spell.
        const std::vector<std::u16string> adcValuesSaid = {u"", u"0x0000", u"0x0003", u"0x003F",
                                                           u"0x03FF"};
        for (const sim::HostileOptions& damage : cases) {
            board->SetHostile(damage);
            window.Click(form.click);
            const std::u16string expected =
                AsShown(sim::DamageReply(reply, damage, kPayload), kPayload);
            ASSERT_TRUE(WaitFor(window, [&] { return NewestLogLine(window) == expected; }))
                << "damage " << static_cast<int>(damage.replyDamage) << " cut " << damage.cutLength
                << ": " << Ascii(NewestLogLine(window));
            EXPECT_NE(std::ranges::find(adcValuesSaid, Text(window, IDC_ADC_VALUE)),
                      adcValuesSaid.end())
                << Ascii(Text(window, IDC_ADC_VALUE));
        }

        // Past 32 bits a number is clamped, never wrapped round to a value the board did not say.
        const sim::HostileOptions huge = Damaged(sim::ReplyDamage::HugeNumbers);
        board->SetHostile(huge);
        window.Click(form.click);
        const std::u16string expected = AsShown(sim::DamageReply(reply, huge, kPayload), kPayload);
        ASSERT_TRUE(WaitFor(window, [&] { return NewestLogLine(window) == expected; }));
        if (form.carriesAdcValue) {
            EXPECT_TRUE(WaitFor(window, [&] {
                return Text(window, IDC_ADC_VALUE) == u"0x7FFFFFFF";
            })) << Ascii(Text(window, IDC_ADC_VALUE));
        }
    });
    EXPECT_EQ(bus.OpenHandleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, SpoiltReplies,
                         ::testing::Values(FormCase{"PortState", IDC_PORT_IN, false},
                                           FormCase{"Adc", IDC_ADC_IN, true},
                                           FormCase{"Input", IDC_CONT_PORT, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileBoardTest, HighBytesUpToTheEndOfALongPayloadAreShownOneForOne) {
    sim::DeviceDescription description = sim::DefaultBoardDescription();
    description.inputReportByteLength = 1026;
    const sim::HostileOptions highBytes = Damaged(sim::ReplyDamage::HighBytes);
    const auto board = PlugBoard(highBytes, 50ms, description);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        // Every byte from 0x80 to 0xFF follows the reply; the log keeps its first 64 units.
        const std::string reply = ReferenceAfter({}).PortStateReply();
        ASSERT_EQ(static_cast<unsigned char>(sim::DamageReply(reply, highBytes, 1025).back()),
                  0x81);
        const std::u16string expected = Wide(reply) + std::u16string(64 - reply.size(), u'\uFFFD');
        EXPECT_TRUE(WaitFor(window, [&] { return NewestLogLine(window) == expected; }))
            << Ascii(NewestLogLine(window));
    });
}

struct LengthCase {
    const char* name;
    int inputReportByteLength;  // 0: no input report; otherwise the payload and the report ID
    int outputReportByteLength;
    std::uint8_t reportId;
};

void PrintTo(const LengthCase& lengthCase, std::ostream* out) {
    *out << lengthCase.name;
}

class OddReportLengths : public HostileBoardTest,
                         public ::testing::WithParamInterface<LengthCase> {};

TEST_P(OddReportLengths, ConnectAndCarryWhatFitsWithoutReadingPastAReport) {
    const LengthCase& lengths = GetParam();
    sim::DeviceDescription description = sim::DefaultBoardDescription();
    description.inputReportByteLength = lengths.inputReportByteLength;
    description.outputReportByteLength = lengths.outputReportByteLength;
    description.reportId = lengths.reportId;
    auto board = PlugBoard(Streaming(), 5ms, description);
    const std::size_t inputPayload = std::max(lengths.inputReportByteLength - 1, 0);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        if (lengths.reportId != 0) {
            // Report ID 0 reaches only a device without numbered reports: the greeting fails,
            // and the board is not taken for connected. What it streamed while it was open for
            // its greeting may be shown (it did say it); once refused, it is not read.
            window.TimerTick();
            EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
            EXPECT_TRUE(bus.OutputTexts(board->Id()).empty());
            EXPECT_EQ(bus.OpenHandleCount(), 0);
            return;
        }
        Connect(window);
        if (inputPayload == 0) {
            // The board leaves a report where a reader would find it.
            bus.InjectInputReport(board->Id(), TextReport("unread"));
        }
        const bool commandsFit = lengths.outputReportByteLength >= 2;
        EXPECT_EQ(OutputsAfterASearchThenAPortCommand(window, board->Id()),
                  commandsFit ? Texts({"v", "i", "g"}) : Texts());

        if (inputPayload == 0) {
            // A board that answers takes its place. Its replies to the greeting come after
            // whatever the first link delivered, which closing it ended: they are the whole log.
            board.reset();
            window.TimerTick();
            const auto answering = PlugBoard();
            Connect(window);
            sim::BoardFirmware reference = ReferenceAfter({});
            const std::string version = reference.Execute("v").reply.value_or("");
            const std::string portState = reference.Execute("i").reply.value_or("");
            ASSERT_TRUE(WaitFor(window, [&] { return NewestLogLine(window) == Wide(portState); }))
                << Ascii(Text(window, IDC_LOG));
            EXPECT_EQ(Text(window, IDC_LOG), Wide(version + "\r\n" + portState))
                << Ascii(Text(window, IDC_LOG));
            return;
        }
        const std::u16string streamed = AsShown(ReferenceAfter({}).InputReply(), inputPayload);
        EXPECT_TRUE(WaitFor(window, [&] { return NewestLogLine(window) == streamed; }))
            << Ascii(NewestLogLine(window));
    });
    EXPECT_EQ(bus.OpenHandleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, OddReportLengths,
    ::testing::Values(LengthCase{"Payload0", 1, 1, 0}, LengthCase{"Payload1", 2, 2, 0},
                      LengthCase{"Payload2", 3, 3, 0}, LengthCase{"Payload63", 64, 64, 0},
                      LengthCase{"Payload65", 66, 66, 0}, LengthCase{"Payload1025", 1026, 1026, 0},
                      LengthCase{"InputOnly", 65, 0, 0}, LengthCase{"OutputOnly", 0, 65, 0},
                      LengthCase{"NumberedReports", 65, 65, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The board takes every command and answers none: the log stays empty until the board speaks
// again, and then shows only what it says.
TEST_F(HostileBoardTest, BoardThatNeverAnswersLeavesTheLogEmpty) {
    sim::HostileOptions silent;
    silent.silent = true;
    const auto board = PlugBoard(silent);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        window.Click(IDC_PORT_IN);
        window.Click(IDC_CONT_PORT);
        window.Click(IDC_CONT_END);
        const Texts reached = {"v", "i", "g", "P", "T"};
        EXPECT_EQ(bus.OutputTexts(board->Id()), reached);
        EXPECT_EQ(Text(window, IDC_LOG), u"");

        // Its reply to one more port command is the first thing the log shows, and the only one.
        board->SetHostile({});
        window.Click(IDC_PORT_IN);
        ASSERT_TRUE(WaitFor(window, [&] { return !Text(window, IDC_LOG).empty(); }));
        EXPECT_EQ(Text(window, IDC_LOG), Wide(ReferenceAfter(reached).PortStateReply()))
            << Ascii(Text(window, IDC_LOG));
    });
    EXPECT_EQ(bus.OpenHandleCount(), 0);
}

TEST_F(HostileBoardTest, BoardThatFailsEveryWriteIsNeverShownConnectedAndHoldsNoHandle) {
    sim::HostileOptions failing;
    failing.writesFail = true;
    const auto board = PlugBoard(failing);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        for (int tick = 0; tick < 50; ++tick) {
            window.TimerTick();
            window.Click(IDC_PORT_IN);
            EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections") << "tick " << tick;
            EXPECT_FALSE(dialog.IsConnected()) << "tick " << tick;
            EXPECT_EQ(bus.OpenHandleCount(), 0) << "tick " << tick;
        }
        EXPECT_TRUE(bus.OutputTexts(board->Id()).empty());
        EXPECT_EQ(Text(window, IDC_LOG), u"");
    });
}

TEST_F(HostileBoardTest, BoardStreamingEveryMillisecondIgnoresTheEndAndTheProgramStillCloses) {
    const auto board = PlugBoard(Streaming(), 1ms);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        ASSERT_TRUE(window.ChooseListItem(IDC_ADC_CHANNEL, kAn4ListIndex));
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x03FF"; }));
        window.Click(IDC_CONT_END);
        EXPECT_EQ(bus.OutputTexts(board->Id()).back(), "T");
        board->SetAdcValue(sim::BoardFirmware::kFirstAdcChannel, 0x0123);
        EXPECT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x0123"; }));
    });
    EXPECT_EQ(bus.OpenHandleCount(), 0);
}

struct LeavingCase {
    const char* name;
    sim::Leaving moment;
    std::u16string_view statusAfter;
};

void PrintTo(const LeavingCase& leavingCase, std::ostream* out) {
    *out << leavingCase.name;
}

class LeavingTheBus : public HostileBoardTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingTheBus, LeavesNoHandleAndTheNextBoardIsGreetedOnce) {
    sim::HostileOptions leaving;
    leaving.leaving = GetParam().moment;
    auto board = PlugBoard(leaving);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        window.TimerTick();
        EXPECT_FALSE(board->OnBus());
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), GetParam().statusAfter);
        EXPECT_FALSE(dialog.IsConnected());
        EXPECT_EQ(bus.OpenHandleCount(), 0);

        board = PlugBoard();
        Connect(window);
        EXPECT_EQ(bus.OpenHandleCount(), 2);
        EXPECT_EQ(OutputsAfterASearchThenAPortCommand(window, board->Id()), (Texts{"v", "i", "g"}));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LeavingTheBus,
    ::testing::Values(LeavingCase{"DuringAWrite", sim::Leaving::DuringWrite, u"Non Connections"},
                      LeavingCase{"BetweenTheTwoOpens", sim::Leaving::BetweenOpens, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileBoardTest, BoardLeavingWhileTheFloodedProgramClosesNeitherHangsNorLeaks) {
    sim::HostileOptions leavingOnClose = Streaming();
    leavingOnClose.leaving = sim::Leaving::OnClose;
    const auto board = PlugBoard(leavingOnClose, 1ms);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        ASSERT_TRUE(WaitFor(window, [&] { return !Text(window, IDC_LOG).empty(); }));
        window.PressEscape();
    });
    EXPECT_FALSE(board->OnBus());
    EXPECT_EQ(bus.OpenHandleCount(), 0);
}

}  // namespace
}  // namespace porvik_test
