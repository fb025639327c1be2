// stream ports | stream adc CHANNEL: a line for each reply of the board's continuous input.
#include <algorithm>

#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "cli/records.h"
#include "protocol/commands.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using Wait = BoardConnection::Wait;

// Takes exactly "ports", or "adc" with one channel word; the size is tested first, so that
// words[0] and words[1] exist when they are read. For example "adc AN4" leaves Adc as the source
// and 1 as the channel index.
bool ReadStreamWords(const std::vector<std::string>& words, Invocation& invocation,
                     std::string& error) {
    if (words.size() == 1 && words[0] == "ports") {
        invocation.streamSource = StreamSource::Ports;
        return true;
    }
    if (words.size() == 2 && words[0] == "adc") {
        invocation.streamSource = StreamSource::Adc;
        return ReadChannelWord(words[1], invocation, error);
    }
    error = "stream takes \"ports\" or \"adc CHANNEL\"";
    return false;
}

// Until its count or time, Ctrl+C or a closed pipe; then "T" ends the board's continuous input.
int RunStream(CommandSession& session) {
    const Invocation& call = session.call;
    const bool adc = call.streamSource == StreamSource::Adc;
    // The channel's pin has to be an analogue input before its continuous readings start. Nothing
    // continuous has been asked for yet, so a failure here can return without sending the end
    // command.
    if (adc && !session.TakeAnalogChannel()) {
        return kExitBoardFailed;
    }
    if (!session.Send(adc ? protocol::ContinuousAdcCommand(call.channelIndex)
                          : std::u16string(protocol::kContinuousPortCommand))) {
        return kExitBoardFailed;
    }
    const Clock::time_point start = Clock::now();
    // The arguments keep both within the clock's range.
    const Clock::time_point end = call.duration ? start + *call.duration : Clock::time_point::max();
    // The first reply has the shorter of the two times. With a wait of 3000 ms and a duration of 2
    // s it is due at `end`, and running out of time is then the normal end, not a failure.
    const Clock::time_point firstReplyDue = std::min(end, start + call.wait);
    long long lines = 0;
    // If the header already finds no reader, the loop is skipped, but the end command below is
    // still sent.
    bool reading = session.RecordCsvHeader(adc ? AdcCsvHeader(true) : LevelsCsvHeader());
    while (reading && (!call.count || lines < *call.count)) {
        Inbox::Arrival reply;
        const Wait wait = session.board.WaitFor(
            lines == 0 ? firstReplyDue : end,
            [&](std::u16string_view text) {
                // Decoding also fills session.state, which the formatting below reads; a text of
                // another form does not count as a reply.
                return protocol::DecodeReply(text, session.state) == protocol::ReplyForm::Input;
            },
            reply);
        if (wait == Wait::BoardGone) {
            session.console.Message("porvik-cli: the board left after " + std::to_string(lines) +
                                    " lines");
            return kExitBoardFailed;
        }
        // Only silence before the first line is a failure. Once a line has come, the wait runs to
        // `end`, which without --seconds is the clock's maximum.
        if (wait == Wait::TimedOut && lines == 0 && firstReplyDue < end) {
            session.console.Message(
                "porvik-cli: the board did not answer continuous input within " +
                std::to_string(call.wait.count()) + " ms");
            // It may have taken the command all the same.
            session.Send(protocol::kContinuousEndCommand);
            return kExitBoardFailed;
        }
        if (wait != Wait::Answer) {
            break;  // interrupted, or the time is up
        }
        // False once nobody reads the output, which ends the loop at its next test.
        reading = session.console.Record(
            adc ? FormatStreamedAdc(reply.time, call.channelIndex, session.state.m_nAdcValue,
                                    call.format)
                : FormatStreamedLevels(reply.time, session.state, call.format));
        ++lines;
    }
    // Count reached, time up, interruption and closed pipe all come here and give the same exit
    // code; only a failure to send the end command changes it.
    return session.Send(protocol::kContinuousEndCommand) ? kExitDone : kExitBoardFailed;
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  stream ports [OPTIONS]       the pin levels, a line with its time for each reply, until
  stream adc CHANNEL [OPTIONS] the end, Ctrl+C or a closed pipe; then "T" ends the board's
                               continuous input
      --count N                end after N lines
      --seconds S              end after S seconds (up to a year)
      --format text|csv|json)";

}  // namespace

const CommandSpec& StreamCommand() {
    static constexpr CommandSpec kSpec{
        .name = "stream",
        .usage = kUsage,
        .options = kBoardOption | kAnyFormat | kCountAndSeconds | kWaitOption,
        .defaultWait = kAnswerWait,
        .opensBoard = true,
        .readWords = ReadStreamWords,
        .run = RunStream,
    };
    return kSpec;
}

}  // namespace cli
