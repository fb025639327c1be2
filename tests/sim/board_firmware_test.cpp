/*
 * Checks the simulated board's firmware against the program's own protocol code. Command texts,
 * most of them built by the program's functions, go into Execute(), and the replies come back
 * through DecodeReply() to be compared with expected values and with the board's registers.
 * Streaming is checked without a clock or thread: a command sets the mode, and the test asks for
 * an input report itself.
 */
#include "platform/sim/board_firmware.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "../support/board_text.h"
#include "protocol/commands.h"
#include "protocol/reply_decoder.h"

namespace sim {
namespace {

// The program's commands are ASCII; the board receives their bytes.
using test_support::Ascii;
using test_support::Wide;

// Runs `command`, which must be answered, and decodes the answer as the program does.
protocol::ReplyForm Decode(BoardFirmware& board, const std::string& command,
                           protocol::BoardStateRecord& state) {
    // EXPECT is used because gtest's ASSERT needs a function returning void. The empty fallback
    // lets decoding go on after a missing reply, so the callers' checks still run.
    const BoardFirmware::Outcome outcome = board.Execute(command);
    EXPECT_TRUE(outcome.reply.has_value()) << command;
    return protocol::DecodeReply(Wide(outcome.reply.value_or("")), state);
}

// A set bit in `driven` is a pin held from outside, at the level of the same bit in `levels`. Port
// B with 0xc0 and 0x40 has pin 7 held low and pin 6 high, and leaves the others alone.
struct External {
    Port port;
    std::uint8_t driven;
    std::uint8_t levels;
};

// The values are bit masks with one bit per pin, and a set direction bit means input. Port B uses
// its upper four bits, so all inputs there is 0xf0 while port C has 0xff.
struct PortStateCase {
    const char* name;
    std::vector<std::u16string> commands;
    std::vector<External> outside;
    // Expected: port B levels, directions, pull-ups, analogue; port C levels, directions, analogue.
    std::int32_t bLevels, bDirections, bPullUps, bAnalog, cLevels, cDirections, cAnalog;
};

// gtest finds this by argument-dependent lookup and prints the name in place of the raw bytes of
// the parameter.
void PrintTo(const PortStateCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardPortStateTest : public testing::TestWithParam<PortStateCase> {};

// The key check that the board and the program agree: what the board holds comes back through
// the program's own command texts and decoder.
TEST_P(BoardPortStateTest, ReplyDecodesToTheRegisters) {
    const PortStateCase& c = GetParam();
    BoardFirmware board;
    for (const External& e : c.outside)
        board.SetExternalInputs(e.port, e.driven, e.levels);
    for (const std::u16string& command : c.commands) {
        const BoardFirmware::Outcome outcome = board.Execute(Ascii(command));
        ASSERT_EQ(outcome.reply, "ok") << Ascii(command);
    }
    for (const char* ask : {"i", "g"}) {
        // A fresh record for each question, so that "g" cannot pass on values left behind by "i".
        protocol::BoardStateRecord state;
        ASSERT_EQ(Decode(board, ask, state), protocol::ReplyForm::PortState) << ask;
        EXPECT_EQ(state.m_nPortBLevels, c.bLevels);
        EXPECT_EQ(state.m_nPortBDirections, c.bDirections);
        EXPECT_EQ(state.m_nPortBThird, c.bPullUps);
        EXPECT_EQ(state.m_nPortBFourth, c.bAnalog);
        EXPECT_EQ(state.m_nPortCLevels, c.cLevels);
        EXPECT_EQ(state.m_nPortCDirections, c.cDirections);
        EXPECT_EQ(state.m_nPortCThird, c.cAnalog);
    }
    // The registers are also compared directly, so a wrong board state shows up even if the reply
    // and decoder agree on it. Levels come from PinLevels(), because a pin's level depends on more
    // than its latch.
    const PortRegisters b = board.Registers(Port::B);
    const PortRegisters cRegs = board.Registers(Port::C);
    EXPECT_EQ(board.PinLevels(Port::B), c.bLevels);
    EXPECT_EQ(b.directions, c.bDirections);
    EXPECT_EQ(b.pullUps, c.bPullUps);
    EXPECT_EQ(b.analog, c.bAnalog);
    EXPECT_EQ(board.PinLevels(Port::C), c.cLevels);
    EXPECT_EQ(cRegs.directions, c.cDirections);
    EXPECT_EQ(cRegs.analog, c.cAnalog);
}

// An output reads its latch; an input reads the outside level if driven, else its pull-up, else 0;
// an analogue input reads 0. In MixedDirections, port B has inputs 0x30 and latch 0xf0: the
// outputs give 0xc0 and the driven inputs 0x10, so 0xd0. In AnalogueRb4ReadsZero, pull-ups would
// give 0xf0, but analogue bit 0x10 reads 0, leaving 0xe0. The case name becomes part of the test
// name, so it must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Registers, BoardPortStateTest,
    testing::Values(
        PortStateCase{"PowerOnAllInputsFloatingLow", {}, {}, 0, 0xf0, 0, 0, 0, 0xff, 0},
        PortStateCase{"PullUpsLiftFloatingInputs",
                      {protocol::PortSetupCommand(0xf0, 0x30, 0xff)},
                      {},
                      0x30,
                      0xf0,
                      0x30,
                      0,
                      0,
                      0xff,
                      0},
        PortStateCase{"DrivenInputsReadTheirLevelOverPullUps",
                      {protocol::PortSetupCommand(0xf0, 0xf0, 0xff)},
                      {{Port::B, 0xc0, 0x40}, {Port::C, 0x81, 0x80}},
                      0x70,
                      0xf0,
                      0xf0,
                      0,
                      0x80,
                      0xff,
                      0},
        PortStateCase{
            "OutputsReadTheLatchWhateverDrivesThem",
            {protocol::PortSetupCommand(0x00, 0x00, 0x00), protocol::PortOutputCommand(0xa0, 0x5a)},
            {{Port::B, 0xf0, 0x50}, {Port::C, 0xff, 0xa5}},
            0xa0,
            0x00,
            0x00,
            0,
            0x5a,
            0x00,
            0},
        PortStateCase{
            "MixedDirections",
            {protocol::PortSetupCommand(0x30, 0x00, 0x0f), protocol::PortOutputCommand(0xf0, 0xff)},
            {{Port::B, 0x30, 0x10}, {Port::C, 0x0f, 0x06}},
            0xd0,
            0x30,
            0x00,
            0,
            0xf6,
            0x0f,
            0},
        PortStateCase{
            "PortBLowBitsIgnored",
            {protocol::PortSetupCommand(0xff, 0x0f, 0xff), protocol::PortOutputCommand(0x0f, 0)},
            {},
            0,
            0xf0,
            0x00,
            0,
            0,
            0xff,
            0},
        PortStateCase{"AnalogueRb4ReadsZero",
                      {protocol::PortSetupCommand(0xf0, 0xf0, 0xff), protocol::AdcSelectCommand(7)},
                      {},
                      0xe0,
                      0xf0,
                      0xf0,
                      0x10,
                      0,
                      0xff,
                      0},
        PortStateCase{"AnalogueRc0AndRc7",
                      {protocol::AdcSelectCommand(1), u"f a 0x0108"},
                      {{Port::C, 0xff, 0xff}},
                      0,
                      0xf0,
                      0,
                      0,
                      0x7e,
                      0xff,
                      0x81},
        PortStateCase{"NoChannelGivesPinsBack",
                      {protocol::AdcSelectCommand(8), protocol::AdcSelectCommand(0)},
                      {{Port::B, 0x20, 0x20}},
                      0x20,
                      0xf0,
                      0,
                      0,
                      0,
                      0xff,
                      0}),
    [](const testing::TestParamInfo<PortStateCase>& info) { return info.param.name; });

TEST(BoardAdcTest, ReadReplyDecodesToTheChannelsValueAndNumber) {
    BoardFirmware board;
    board.SetAdcValue(10, 0x3ff);
    board.SetAdcValue(4, 0x123);
    protocol::BoardStateRecord state;
    // The argument is the program's selection number, not the channel: 7 reads channel 10 and 1
    // reads channel 4.
    ASSERT_EQ(Decode(board, Ascii(protocol::AdcReadCommand(7)), state), protocol::ReplyForm::Adc);
    EXPECT_EQ(state.m_nAdcValue, 0x3ff);
    EXPECT_EQ(state.m_nAdcSecond, 10);
    ASSERT_EQ(Decode(board, Ascii(protocol::AdcReadCommand(1)), state), protocol::ReplyForm::Adc);
    EXPECT_EQ(state.m_nAdcValue, 0x123);
    EXPECT_EQ(state.m_nAdcSecond, 4);
}

TEST(BoardStreamingTest, ContinuousAdcStreamsThatChannelWithTheLevels) {
    BoardFirmware board;
    board.Execute(Ascii(protocol::PortSetupCommand(0xf0, 0x80, 0xff)));
    board.SetExternalInputs(Port::C, 0x03, 0x02);
    board.SetAdcValue(11, 0x2aa);
    // The start command gets no reply, just an action, and the data comes from InputReply().
    // Selection 8 streams channel 11. The expected 0x80 is port B's one pull-up, on a pin nothing
    // drives, and 0x02 is the high one of port C's two driven pins.
    const BoardFirmware::Outcome outcome = board.Execute(Ascii(protocol::ContinuousAdcCommand(8)));
    EXPECT_FALSE(outcome.reply);
    EXPECT_EQ(outcome.action, BoardFirmware::Action::StartStreaming);
    EXPECT_EQ(board.Streaming(), StreamSource::Adc);

    protocol::BoardStateRecord state;
    ASSERT_EQ(protocol::DecodeReply(Wide(board.InputReply()), state), protocol::ReplyForm::Input);
    EXPECT_EQ(state.m_nAdcValue, 0x2aa);
    EXPECT_EQ(state.m_nPortBLevels, 0x80);
    EXPECT_EQ(state.m_nPortCLevels, 0x02);
}

TEST(BoardStreamingTest, PortInputCarriesTheLowestSelectedChannel) {
    BoardFirmware board;
    board.SetAdcValue(5, 0x155);
    board.SetAdcValue(10, 0x3ff);
    protocol::BoardStateRecord state;

    board.Execute("P");
    ASSERT_EQ(protocol::DecodeReply(Wide(board.InputReply()), state), protocol::ReplyForm::Input);
    EXPECT_EQ(state.m_nAdcValue, 0) << "no channel selected";

    board.Execute(Ascii(protocol::AdcSelectCommand(7)));
    // The form is not checked again here, but the record is reused and the expected values differ
    // at each stage, 0, 0x3ff and then 0x155, so a reply that failed to update it would be
    // noticed.
    protocol::DecodeReply(Wide(board.InputReply()), state);
    EXPECT_EQ(state.m_nAdcValue, 0x3ff);

    board.Execute("f a 0x0210");  // AN5 and AN10
    protocol::DecodeReply(Wide(board.InputReply()), state);
    EXPECT_EQ(state.m_nAdcValue, 0x155);
}

TEST(BoardStreamingTest, ModesFollowPAAndT) {
    struct Step {
        std::string command;
        StreamSource after;
    };
    // One board takes all the steps, so each starts in the mode the last one left. They cover
    // stopping when idle, repeating a mode and switching from port to ADC. After "A 0x03" the ADC
    // stream is still on, although "a 0x03" is refused in the test below.
    const Step steps[] = {{"T", StreamSource::None},     {"P", StreamSource::Port},
                          {"P", StreamSource::Port},     {"A 0x0a", StreamSource::Adc},
                          {"A 0x03", StreamSource::Adc}, {"T", StreamSource::None},
                          {"T", StreamSource::None}};
    BoardFirmware board;
    for (const Step& step : steps) {
        board.Execute(step.command);
        EXPECT_EQ(board.Streaming(), step.after) << "after " << step.command;
    }
}

TEST(BoardTextsTest, OtherRepliesMatchNoDecodedForm) {
    struct Case {
        std::string command;
        std::string replyStart;
    };
    // Apart from "v", which is answered with a version, these are near misses: a trailing space, a
    // missing half, values one past 8 or 16 bits, channels just below 4 and just above 11, and
    // wrong case. The 80-letter command also checks that an error reply stays short however long
    // its command was.
    const Case cases[] = {
        {"v", "ver "},
        {"x", "err "},
        {"", "err "},
        {"g ", "err "},
        {"s b 0xf0 0x00", "err "},
        {"s b 0xf0 0x00, c 0x100", "err "},
        {"s b 0xf0 0x00, c 0xff trailing", "err "},
        {"p l f0, l 00", "err "},
        {"f a 0x10000", "err "},
        {"a 0x03", "err "},
        {"a 0x0c", "err "},
        {"A 0x", "err "},
        {"boot", "err "},
        {std::string(80, 'z'), "err "},
    };
    for (const Case& c : cases) {
        BoardFirmware board;
        const BoardFirmware::Outcome outcome = board.Execute(c.command);
        ASSERT_TRUE(outcome.reply) << c.command;
        EXPECT_TRUE(outcome.reply->starts_with(c.replyStart))
            << c.command << " -> " << *outcome.reply;
        // At most 63 characters, which with the ending zero make 64 bytes.
        EXPECT_LT(outcome.reply->size(), 64u) << "must fit a report with its zero";
        protocol::BoardStateRecord state;
        EXPECT_EQ(protocol::DecodeReply(Wide(*outcome.reply), state), protocol::ReplyForm::None)
            << c.command;
        EXPECT_EQ(board.Registers(Port::B).directions, 0xf0) << "a refused command changes nothing";
        EXPECT_EQ(board.Streaming(), StreamSource::None);
    }
}

TEST(BoardResetTest, BootResetsTheRegistersButNotTheOutsideWorld) {
    BoardFirmware board;
    // Moves directions, latches, the ADC selection and the streaming mode away from their power-on
    // values, so that the checks after Reset() would catch one left as it was.
    board.Execute(Ascii(protocol::PortSetupCommand(0x00, 0x00, 0x00)));
    board.Execute(Ascii(protocol::PortOutputCommand(0xf0, 0xff)));
    board.Execute(Ascii(protocol::AdcSelectCommand(3)));
    board.Execute("P");
    board.SetExternalInputs(Port::C, 0x10, 0x10);
    board.SetAdcValue(6, 0x77);

    // Execute() reports the boot as an action and the test calls Reset() itself. Case matters:
    // "boot" is refused above.
    const BoardFirmware::Outcome outcome = board.Execute("Boot");
    EXPECT_FALSE(outcome.reply);
    EXPECT_EQ(outcome.action, BoardFirmware::Action::Boot);
    board.Reset();

    EXPECT_EQ(board.Registers(Port::B).directions, 0xf0);
    EXPECT_EQ(board.Registers(Port::C).latch, 0);
    EXPECT_EQ(board.Registers(Port::C).analog, 0);
    EXPECT_EQ(board.Streaming(), StreamSource::None);
    // Pin 4 is still driven high from outside and the port is all inputs again. Had the pins
    // stayed outputs, they would read their latch instead.
    EXPECT_EQ(board.PinLevels(Port::C), 0x10);
    EXPECT_EQ(board.AdcValue(6), 0x77);
}

}  // namespace
}  // namespace sim
