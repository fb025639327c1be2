// adc CHANNEL: one reading of an analogue channel.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "cli/records.h"
#include "protocol/commands.h"

namespace cli {

namespace {

bool ReadAdcWords(const std::vector<std::string>& words, Invocation& invocation,
                  std::string& error) {
    if (words.size() != 1) {
        error = "adc takes one channel, AN4 to AN11";
        return false;
    }
    return ReadChannelWord(words[0], invocation, error);
}

// The pin is made analogue and the channel selected before the reading is asked for. Ask leaves
// the decoded value in session.state, where the record takes it from, and the session has already
// reported any step that failed.
int RunAdc(CommandSession& session) {
    const int channelIndex = session.call.channelIndex;
    if (!session.TakeAnalogChannel() ||
        !session.Ask(protocol::AdcReadCommand(channelIndex), protocol::ReplyForm::Adc)) {
        return kExitBoardFailed;
    }
    // Also true when the format is not csv and no header is written, so the reading follows in
    // every format.
    if (session.RecordCsvHeader(AdcCsvHeader(false))) {
        session.console.Record(
            FormatAdcReading(channelIndex, session.state.m_nAdcValue, session.call.format));
    }
    return kExitDone;
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  adc CHANNEL [--format F]     one reading of CHANNEL: raw count and volts at 5.00 V)";

}  // namespace

// The spec is static because the command table and the Invocation keep its address.
const CommandSpec& AdcCommand() {
    static constexpr CommandSpec kSpec{
        .name = "adc",
        .usage = kUsage,
        .options = kBoardOption | kAnyFormat | kWaitOption,
        .defaultWait = kAnswerWait,
        .opensBoard = true,
        .readWords = ReadAdcWords,
        .run = RunAdc,
    };
    return kSpec;
}

}  // namespace cli
