// porvik-cli's commands against the board model on the simulated bus, through RunCli with a
// console that records what reaches standard output and standard error.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_program.h"
#include "cli/inbox.h"
#include "device/hid_port.h"
#include "platform/sim/board_model.h"
#include "platform/sim/sim_bus.h"
#include "text/local_time.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// Bounds each wait on another thread, so a command that hangs fails its test instead of stalling
// the whole run. A passing test does not wait it out.
constexpr auto kDeadlockLimit = 10s;

// RunCli often runs on a thread of its own while the test thread looks on, so one mutex guards
// both lists. Records and messages are kept apart so that a test can demand that a refused command
// printed no record at all.
class RecordingConsole : public cli::Console {
  public:
    // Runs on each record after it is kept; false makes the record fail, as a closed pipe does.
    std::function<bool(std::size_t recordsSoFar)> onRecord;

    bool Record(std::string_view line) override {
        std::size_t count;
        {
            // The lock covers only the append and the count. It is released before onRecord runs,
            // so a callback may sleep or read Records() without blocking other readers or locking
            // this mutex twice.
            std::lock_guard lock(mutex_);
            records_.emplace_back(line);
            count = records_.size();
        }
        // The record is already in the list, so a woken WaitForRecords finds its condition true;
        // notifying outside the lock spares it from waking only to block on the mutex.
        changed_.notify_all();
        // The callback runs on the thread that prints, and the mutex does not guard onRecord
        // itself, so set it before the run starts.
        return onRecord ? onRecord(count) : true;
    }
    void Message(std::string_view line) override {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(line);
    }
    // Returns a copy, which the caller can index and walk while the other thread goes on
    // recording.
    Lines Records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    // Each message gets a newline after it, so one message "x" reads back as "x\n" and no messages
    // give an empty string.
    std::string Messages() const {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const std::string& message : messages_) {
            all += message + "\n";
        }
        return all;
    }
    // Returns at once if that many records are already there, and false if the limit passes first.
    // More records than asked for also count as success.
    bool WaitForRecords(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kDeadlockLimit, [&] { return records_.size() >= count; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Lines records_;
    Lines messages_;
};

// Board N: serial "SIM-000N", location "Port_#000N.Hub_#0001", a path of its own; it streams
// every 2 ms.
sim::BoardOptions NumberedBoard(int number) {
    sim::BoardOptions options;
    // One digit only: the serial and the location put it after three fixed zeros, so 10 would give
    // "SIM-00010". Digits are ASCII, which is why copying them char by char into a UTF-16 string
    // is enough.
    const std::string digit = std::to_string(number);
    options.description.serialNumber = u"SIM-000" + std::u16string(digit.begin(), digit.end());
    options.description.location =
        u"Port_#000" + std::u16string(digit.begin(), digit.end()) + u".Hub_#0001";
    // The letters are all lower case here, which lets the selection test ask for the same path in
    // capitals.
    options.description.path = u"\\\\?\\hid#vid_04d8&pid_003f#board" +
                               std::u16string(digit.begin(), digit.end()) + u"#{4d1e55b2}";
    options.streamPeriod = 2ms;
    return options;
}

// The bus is a member, and the HID port points at it for as long as the fixture lives. The
// destructor body clears the port before the members go, so the port is not left pointing at a
// dead bus.
class CliTest : public ::testing::Test {
  protected:
    CliTest() { device::SetHidPort(&bus); }
    ~CliTest() override { device::SetHidPort(nullptr); }

    // Keep the returned pointer for as long as the board should stay plugged in: tests unplug a
    // board by resetting it.
    std::shared_ptr<sim::BoardModel> AddBoard(int number) {
        return sim::AttachBoard(bus, NumberedBoard(number));
    }

    // Output piles up in the one fixture console over several runs of a test. A test that checks
    // the exact output of each run uses a RecordingConsole of its own.
    int Run(const Lines& words) { return cli::RunCli(words, console, inbox); }

    // Runs `words` into `shown` until it returns or the deadlock limit passes; then interrupts.
    int RunWithinLimit(const Lines& words, RecordingConsole& shown) {
        // launch::async is needed: with a deferred task wait_for would report neither ready nor
        // timeout, and the command would not start until get(). Capturing by reference is sound
        // because get() below waits for the thread before this function returns.
        auto run = std::async(std::launch::async, [&] { return cli::RunCli(words, shown, inbox); });
        if (run.wait_for(kDeadlockLimit) != std::future_status::ready) {
            ADD_FAILURE() << "it did not end";
            // Without the interrupt, get() would block for as long as the command hangs, and the
            // failure just added would not be reported.
            inbox.Interrupt();
        }
        return run.get();
    }

    Lines Sent(const sim::BoardModel& board) const { return bus.OutputTexts(board.Id()); }

    sim::SimBus bus;
    RecordingConsole console;
    cli::Inbox inbox;
};

TEST_F(CliTest, ListShowsEveryBoardWithItsSerialLocationAndPathAndPassesOtherDevices) {
    auto first = AddBoard(1);
    // A device with other vendor and product ids, attached between the two boards; the list must
    // pass over it and still go on to the second board.
    bus.Attach({{0x046D, 0xC52B}, u"\\\\?\\hid#vid_046d&pid_c52b#decoy"});
    auto second = AddBoard(2);
    // The second board stays present but refuses to open. It must still be listed, with the reason
    // in place of "openable".
    bus.SetOpenFails(second->Id(), true);

    ASSERT_EQ(Run({"list"}), cli::kExitDone) << console.Messages();
    EXPECT_EQ(
        console.Records(),
        (Lines{"SIM-0001\tPort_#0001.Hub_#0001\t\\\\?\\hid#vid_04d8&pid_003f#board1#{4d1e55b2}"
               "\topenable",
               "SIM-0002\tPort_#0002.Hub_#0001\t\\\\?\\hid#vid_04d8&pid_003f#board2#{4d1e55b2}"
               "\tnot openable: another program holds it (The device is in use by another "
               "program.)"}));

    RecordingConsole json;
    ASSERT_EQ(cli::RunCli({"list", "--json"}, json, inbox), cli::kExitDone);
    EXPECT_EQ(json.Records(), (Lines{R"({"serial":"SIM-0001","location":"Port_#0001.Hub_#0001",)"
                                     R"("path":"\\\\?\\hid#vid_04d8&pid_003f#board1#{4d1e55b2}",)"
                                     R"("vid":"0x04d8","pid":"0x003f","openable":true})",
                                     R"({"serial":"SIM-0002","location":"Port_#0002.Hub_#0001",)"
                                     R"("path":"\\\\?\\hid#vid_04d8&pid_003f#board2#{4d1e55b2}",)"
                                     R"("vid":"0x04d8","pid":"0x003f","openable":false,)"
                                     R"x("reason":"another program holds it (The device is )x"
                                     R"x(in use by another program.)"})x"}));
    // Listing opens nothing that it leaves open and sends nothing.
    EXPECT_EQ(bus.OpenHandleCount(), 0);
    EXPECT_TRUE(Sent(*first).empty());
}

TEST_F(CliTest, ABoardIsChosenBySerialLocationOrPathAndOnlyItGetsTheCommand) {
    auto first = AddBoard(1);
    auto second = AddBoard(2);
    // The path that NumberedBoard(2) builds, in capitals: a path is matched without regard to
    // case.
    const std::string secondPath = "\\\\?\\HID#VID_04D8&PID_003F#BOARD2#{4D1E55B2}";
    for (const std::string& selector :
         {std::string("SIM-0002"), std::string("Port_#0002.Hub_#0001"), secondPath}) {
        SCOPED_TRACE(selector);
        // Both logs are emptied for each selector, since the "v" of an earlier round would
        // otherwise be counted again.
        bus.ClearOutputReports(first->Id());
        bus.ClearOutputReports(second->Id());
        EXPECT_EQ(Run({"--board", selector, "version"}), cli::kExitDone) << console.Messages();
        EXPECT_EQ(Sent(*second), Lines{"v"});
        EXPECT_TRUE(Sent(*first).empty());
    }
}

TEST_F(CliTest, WithoutAChoiceOnlyASingleBoardIsTakenAndNothingIsSentOtherwise) {
    // No board is attached yet, so this is the refusal for an empty bus; the two below are for too
    // many boards and for a serial that matches none.
    EXPECT_EQ(Run({"version"}), cli::kExitNoBoard);
    EXPECT_NE(console.Messages().find("no board is present"), std::string::npos);

    auto first = AddBoard(1);
    auto second = AddBoard(2);
    EXPECT_EQ(Run({"boot"}), cli::kExitNoBoard);
    EXPECT_EQ(Run({"--board", "SIM-0009", "boot"}), cli::kExitNoBoard);
    EXPECT_TRUE(Sent(*first).empty());
    EXPECT_TRUE(Sent(*second).empty());
    // Each refusal names the boards present.
    const std::string messages = console.Messages();
    EXPECT_NE(messages.find("several boards are present"), std::string::npos) << messages;
    EXPECT_NE(messages.find("SIM-0001\tPort_#0001.Hub_#0001"), std::string::npos) << messages;
    EXPECT_NE(messages.find("SIM-0002\tPort_#0002.Hub_#0001"), std::string::npos) << messages;
    // Whether each could be opened was not looked at, so it is not claimed.
    EXPECT_EQ(messages.find("openable"), std::string::npos) << messages;
    EXPECT_TRUE(console.Records().empty());

    // Unplugs the second board. With one left, the same command that was refused before needs no
    // --board.
    second.reset();
    const std::string version = sim::BoardFirmware::VersionReply(sim::BoardKind::Simulated);
    EXPECT_EQ(Run({"version"}), cli::kExitDone);
    EXPECT_EQ(Run({"version", "--json"}), cli::kExitDone);
    // The refusals above left no records, so the console holds exactly these two runs, first as
    // text and then as JSON.
    EXPECT_EQ(console.Records(), (Lines{version, R"({"version":")" + version + R"("})"}));
}

// A command line this program cannot run: exit code 2, a message, nothing sent.
TEST_F(CliTest, UsageErrorsSendNothing) {
    // A board that could take a command is present, so a bad line that slipped through would show
    // up in its log at the end.
    auto board = AddBoard(1);
    // Some of these are close to valid lines. SIM-0001 is present, but list takes no --board; RB4
    // and rb4 name the same pin twice; a pull-up is refused on RC0 though RB5 takes one.
    // 9223372036854775807 is the largest signed 64-bit number, so adding such a wait to a clock
    // time would overflow.
    const std::vector<Lines> usageErrors = {
        {},
        {"frobnicate"},
        {"--bogus", "list"},
        {"list", "--board"},
        {"list", "--board", "SIM-0001"},
        {"list", "--format", "csv"},
        {"version", "--format", "csv"},
        {"version", "--wait", "10000000000000"},
        {"send", "v", "--wait", "9223372036854775807"},
        {"stream", "ports", "--seconds", "1e10"},
        {"stream", "ports", "--seconds", "inf"},
        {"adc"},
        {"adc", "AN3"},
        {"adc", "AN12"},
        {"stream"},
        {"stream", "adc"},
        {"stream", "ports", "--count", "0"},
        {"stream", "ports", "--seconds", "-1"},
        {"ports", "--count", "3"},
        {"setup", "RC0=in+pullup"},
        {"setup", "RB4=out", "rb4=in"},
        {"setup", "RB8=out"},
        {"setup", "RB4"},
        {"out", "RB4=2"},
        {"send"},
        {"send", "v", "g"},
        {"send", "v", "--wait", "soon"},
        {"boot", "now"},
    };
    for (const Lines& words : usageErrors) {
        std::string shown;
        for (const std::string& word : words) {
            shown += word + " ";
        }
        SCOPED_TRACE(shown);
        RecordingConsole errors;
        EXPECT_EQ(cli::RunCli(words, errors, inbox), cli::kExitUsage);
        EXPECT_NE(errors.Messages(), "");
        EXPECT_TRUE(errors.Records().empty());
    }
    // One check covers every line above, because the board's log is not cleared between them.
    EXPECT_TRUE(Sent(*board).empty());
}

// setup and out send every pin, as the dialog's two buttons do: a pin not named is an input
// without pull-up, or low.
TEST_F(CliTest, SetupAndOutSendTheBytesOfEveryPin) {
    struct Case {
        Lines words;
        std::string command;
    };
    // In "s" a set bit means input, and the second byte of port B holds the pull-ups. In the third
    // row RB4 and RB7 become outputs, so 0xf0 loses 0x10 and 0x80 and leaves 0x60; RB7's pull-up
    // bit 0x80 is sent although the pin is an output; RC7 takes 0x80 from 0xff, leaving 0x7f. In
    // "p" a set bit means high: RB7 gives 0x80 and RC0 gives 0x01.
    const Case cases[] = {
        {{"setup"}, "s b 0xf0 0x00, c 0xff"},
        {{"setup", "RC0=out", "rc1=OUT", "RB5=in+pullup"}, "s b 0xf0 0x20, c 0xfc"},
        {{"setup", "RB4=out", "RB7=out+pullup", "RC7=out"}, "s b 0x60 0x80, c 0x7f"},
        {{"out"}, "p l 0x00, l 0x00"},
        {{"out", "RB7=1", "RC0=high", "RC1=low", "RB4=0"}, "p l 0x80, l 0x01"},
        {{"boot"}, "Boot"},
    };
    auto board = AddBoard(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        bus.ClearOutputReports(board->Id());
        RecordingConsole shown;
        ASSERT_EQ(cli::RunCli(c.words, shown, inbox), cli::kExitDone) << shown.Messages();
        EXPECT_EQ(Sent(*board), Lines{c.command});
        // These commands bring no reply to print, so the record is the command text itself, equal
        // to what the board received.
        EXPECT_EQ(shown.Records(), Lines{c.command});
    }
}

TEST_F(CliTest, PortsShowsWhatTheBoardReportsInTheWordsOfSetup) {
    auto board = AddBoard(1);
    ASSERT_EQ(Run({"setup", "RB4=in+pullup", "RB5=out", "RC0=out"}), cli::kExitDone);
    ASSERT_EQ(Run({"out", "RC0=1"}), cli::kExitDone);
    // Drives bit 7 of port C from outside, so RC7 reads 1 as an input, while RC0 reads 1 because
    // the board itself drives it high. The inputs left alone read 0, except RB4, which its pull-up
    // holds high.
    board->SetExternalInputs(sim::Port::C, 0x80, 0x80);

    RecordingConsole text;
    ASSERT_EQ(cli::RunCli({"ports"}, text, inbox), cli::kExitDone) << text.Messages();
    EXPECT_EQ(text.Records(), (Lines{"RB4 in+pullup 1", "RB5 out 0", "RB6 in 0", "RB7 in 0",
                                     "RC0 out 1", "RC1 in 0", "RC2 in 0", "RC3 in 0", "RC4 in 0",
                                     "RC5 in 0", "RC6 in 0", "RC7 in 1"}));

    RecordingConsole csv;
    ASSERT_EQ(cli::RunCli({"ports", "--format", "csv"}, csv, inbox), cli::kExitDone);
    // A header and twelve pins: four of port B and eight of port C.
    EXPECT_EQ(csv.Records().size(), 13u);
    EXPECT_EQ(csv.Records()[0], "pin,mode,level");
    EXPECT_EQ(csv.Records()[1], "RB4,in+pullup,1");

    RecordingConsole json;
    ASSERT_EQ(cli::RunCli({"ports", "--json"}, json, inbox), cli::kExitDone);
    EXPECT_EQ(json.Records().front(), R"({"pin":"RB4","direction":"in","pull_up":true,"level":1})");
    // JSON has no header line, so index 4 is the first pin of port C, after RB4 to RB7.
    EXPECT_EQ(json.Records()[4], R"({"pin":"RC0","direction":"out","pull_up":false,"level":1})");
}

// The channel's pin becomes an analogue input without pull-up; every other pin keeps the
// direction and pull-up that the board reports.
TEST_F(CliTest, AdcTakesTheChannelsPinAsTheDialogDoesAndShowsRawAndVolts) {
    struct Case {
        std::string channel;
        int number;
        std::string setup;
        std::string select;
        std::string record;
    };
    // The setup before each run leaves "s b 0xf0 0x10, c 0xfe". AN5's pin is already a plain
    // input, so the same bytes go out again; AN10 takes RB4, whose pull-up bit 0x10 is dropped.
    // The select mask has bit n - 1 set: 1 << 4 is 0x0010 for AN5, 1 << 9 is 0x0200 for AN10.
    // Volts are raw * 5 / 1023, so 513 gives 2.507.
    const Case cases[] = {
        {"AN5", 5, "s b 0xf0 0x10, c 0xfe", "f a 0x0010", "AN5 513 2.507 V"},
        {"an10", 10, "s b 0xf0 0x00, c 0xfe", "f a 0x0200", "AN10 1023 5.000 V"},
    };
    auto board = AddBoard(1);
    board->SetAdcValue(5, 513);
    board->SetAdcValue(10, 1023);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // Repeated for each case because the adc command changes pins itself. The log is cleared
        // after it, so that only what adc sends is compared.
        ASSERT_EQ(Run({"setup", "RB4=in+pullup", "RC0=out"}), cli::kExitDone);
        bus.ClearOutputReports(board->Id());
        RecordingConsole reading;
        ASSERT_EQ(cli::RunCli({"adc", c.channel}, reading, inbox), cli::kExitDone)
            << reading.Messages();
        char read[8];
        std::snprintf(read, sizeof read, "a 0x%02x", c.number);
        // The order matters: "g" asks for the present pin state, which the setup command is built
        // from, and the channel must be selected before it is read.
        EXPECT_EQ(Sent(*board), (Lines{"g", c.setup, c.select, read}));
        EXPECT_EQ(reading.Records(), Lines{c.record});
    }
    RecordingConsole json;
    ASSERT_EQ(cli::RunCli({"adc", "AN5", "--json"}, json, inbox), cli::kExitDone);
    EXPECT_EQ(json.Records(), Lines{R"({"channel":"AN5","raw":513,"volts":2.507})"});
}

// A stream's answer is its first reply: a board that never streams fails it too, and still gets
// "T" in case it took the command.
TEST_F(CliTest, ABoardThatDoesNotAnswerFailsTheCommandOnceTheWaitIsOver) {
    auto board = AddBoard(1);
    sim::HostileOptions silent;
    silent.silent = true;
    board->SetHostile(silent);
    // The last command asks for 60 seconds of streaming, longer than the deadlock limit. It can
    // pass only if the wait for the first reply ends the run, not the streaming time.
    const std::vector<Lines> commands = {{"version"},
                                         {"ports"},
                                         {"adc", "AN4"},
                                         {"stream", "ports"},
                                         {"stream", "ports", "--seconds", "60"}};
    // Taken by value, because each round appends its own --wait to the words.
    for (Lines words : commands) {
        SCOPED_TRACE(words.back());
        bus.ClearOutputReports(board->Id());
        words.insert(words.end(), {"--wait", "50"});
        RecordingConsole quiet;
        EXPECT_EQ(RunWithinLimit(words, quiet), cli::kExitBoardFailed);
        EXPECT_NE(quiet.Messages().find("did not answer"), std::string::npos) << quiet.Messages();
        EXPECT_TRUE(quiet.Records().empty());
        if (words[0] == "stream") {
            EXPECT_EQ(Sent(*board), (Lines{"P", "T"}));
        }
    }
}

TEST_F(CliTest, AFailedWriteSaysWhetherTheBoardTakesNoOutputOrHasFailed) {
    // A write that is not taken runs into its 500 ms limit, while one that fails outright is
    // reported without it. The two messages must tell these apart, so each row gives its own
    // expected text.
    const struct {
        const char* name;
        void (*spoil)(sim::SimBus&, sim::DeviceId);
        const char* why;
    } cases[] = {
        {"takes no reports",
         [](sim::SimBus& bus, sim::DeviceId id) { bus.SetTakesReports(id, false); },
         "did not take \"v\" within 500 ms; it takes no output"},
        {"fails every write",
         [](sim::SimBus& bus, sim::DeviceId id) { bus.SetWritesFail(id, true); },
         "did not take \"v\"; it has left or failed"},
    };
    for (const auto& spoilt : cases) {
        SCOPED_TRACE(spoilt.name);
        // A bus for each case, so that the fault set on one does not carry over to the next.
        sim::SimBus ownBus;
        device::SetHidPort(&ownBus);
        auto board = sim::AttachBoard(ownBus, NumberedBoard(1));
        spoilt.spoil(ownBus, board->Id());
        RecordingConsole failing;
        EXPECT_EQ(cli::RunCli({"send", "v"}, failing, inbox), cli::kExitBoardFailed);
        EXPECT_NE(failing.Messages().find(spoilt.why), std::string::npos) << failing.Messages();
        EXPECT_TRUE(failing.Records().empty());
        // Must be reached before ownBus goes out of scope, or the port would point at a destroyed
        // bus. That is why the checks above are EXPECT and not ASSERT, which would leave the test
        // early.
        device::SetHidPort(&bus);
    }
}

using StreamTest = CliTest;

TEST_F(StreamTest, CountedStreamsPrintTimedRecordsAndEndWithT) {
    const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})";
    struct Case {
        Lines words;
        std::string header;  // "" without one
        std::string record;  // a regular expression
    };
    // The port streams first: once AN4 is taken, RC0 reads 0.
    const Case cases[] = {
        {{"stream", "ports", "--count", "3"},
         "",
         time + " RB4=0 RB5=0 RB6=0 RB7=0 RC0=1 RC1=0 RC2=0 RC3=0 RC4=0 RC5=0 RC6=0 RC7=1"},
        {{"stream", "ports", "--count", "3", "--format", "csv"},
         "time,RB4,RB5,RB6,RB7,RC0,RC1,RC2,RC3,RC4,RC5,RC6,RC7",
         time + ",0,0,0,0,1,0,0,0,0,0,0,1"},
        {{"stream", "adc", "AN4", "--count", "3"}, "", time + " AN4 512 2\\.502 V"},
        {{"stream", "adc", "AN4", "--count", "3", "--format", "csv"},
         "time,channel,raw,volts",
         time + ",AN4,512,2\\.502"},
        {{"stream", "adc", "AN4", "--count", "3", "--json"},
         "",
         R"(\{"time":")" + time + R"(","channel":"AN4","raw":512,"volts":2\.502\})"},
    };
    auto board = AddBoard(1);
    board->SetAdcValue(4, 512);
    // Drives RC0 and RC7 high (0x01 and 0x80), the two ones in the expected port records. The ADC
    // value 512 gives 512 * 5 / 1023 = 2.502 V.
    board->SetExternalInputs(sim::Port::C, 0x81, 0x81);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[1] + " " + c.words.back());
        bus.ClearOutputReports(board->Id());
        RecordingConsole lines;
        ASSERT_EQ(cli::RunCli(c.words, lines, inbox), cli::kExitDone) << lines.Messages();
        Lines records = lines.Records();
        // The header is not one of the --count replies, so it is checked and removed before the
        // three records are counted.
        if (!c.header.empty()) {
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.front(), c.header);
            records.erase(records.begin());
        }
        ASSERT_EQ(records.size(), 3u);
        for (const std::string& record : records) {
            EXPECT_TRUE(std::regex_match(record, std::regex(c.record))) << record;
        }
        EXPECT_EQ(Sent(*board).back(), "T");
        // The log shows only that "T" was sent; this shows that the board acted on it.
        EXPECT_EQ(board->Streaming(), sim::StreamSource::None);
    }
}

// Ctrl+C and a closed pipe end the stream as its count does: "T" reaches the board.
TEST_F(StreamTest, InterruptionOrAClosedOutputEndsTheStreamWithT) {
    auto board = AddBoard(1);
    for (const bool closeOutput : {false, true}) {
        SCOPED_TRACE(closeOutput ? "closed output" : "interrupted");
        // A new inbox for each round, so that the interrupt of the first cannot end the second.
        cli::Inbox freshInbox;
        RecordingConsole lines;
        // Both rounds act on the second record: one interrupts and lets the record succeed, the
        // other makes it fail. The console keeps a record before it calls this, so exactly two
        // must remain, even if more replies were already waiting.
        lines.onRecord = [&](std::size_t count) {
            if (count == 2 && !closeOutput) {
                freshInbox.Interrupt();
            }
            return !(closeOutput && count >= 2);
        };
        auto run = std::async(std::launch::async, [&] {
            return cli::RunCli({"stream", "ports"}, lines, freshInbox);
        });
        ASSERT_EQ(run.wait_for(kDeadlockLimit), std::future_status::ready);
        EXPECT_EQ(run.get(), cli::kExitDone);
        EXPECT_EQ(lines.Records().size(), 2u);
        EXPECT_EQ(Sent(*board).back(), "T");
        EXPECT_EQ(board->Streaming(), sim::StreamSource::None);
    }
}

// The millisecond of the day of a record's "YYYY-MM-DDTHH:MM:SS.mmm" time.
long MillisecondOfDay(const std::string& time) {
    return ((std::stol(time.substr(11, 2)) * 60 + std::stol(time.substr(14, 2))) * 60 +
            std::stol(time.substr(17, 2))) *
               1000 +
           std::stol(time.substr(20, 3));
}

// Uses local time and the same unit as MillisecondOfDay, so that the two can be subtracted from
// each other.
long MillisecondOfDayNow() {
    const text::LocalTime t = text::ToLocalTime(std::chrono::system_clock::now());
    return ((t.hour * 60L + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

// A reader ten times slower than the board: the replies queue up, the stream still ends when its
// time is up, and each line carries the time its reply arrived, long before it is printed.
TEST_F(StreamTest, AReaderSlowerThanTheBoardEndsOnTimeWithEachReplysArrivalTime) {
    auto board = AddBoard(1);
    std::vector<long> printedAt;
    console.onRecord = [&](std::size_t) {
        // Noted before the sleep, and once for every record including the CSV header, so
        // printedAt[i] belongs to records[i]. The test reads the vector only after the run has
        // ended, so it needs no lock.
        printedAt.push_back(MillisecondOfDayNow());
        std::this_thread::sleep_for(20ms);
        return true;
    };
    // Without the end the queue never empties, and the run meets the deadlock limit.
    EXPECT_EQ(RunWithinLimit({"stream", "ports", "--seconds", "0.5", "--format", "csv"}, console),
              cli::kExitDone);
    const Lines records = console.Records();
    // Half a second at 20 ms a line leaves time for about 25 lines; asking for 10 allows for a
    // slow machine.
    ASSERT_GE(records.size(), 10u);
    EXPECT_EQ(Sent(*board).back(), "T");
    long previous = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const long time = MillisecondOfDay(records[i]);
        EXPECT_LE(time, printedAt[i]) << records[i];
        // Equal times are allowed, since two replies can arrive within the same millisecond.
        EXPECT_GE(time, previous) << records[i];
        previous = time;
    }
    // The last line printed is some 25th reply, printed some 400 ms after it arrived.
    EXPECT_GE(printedAt.back() - MillisecondOfDay(records.back()), 100) << records.back();
}

TEST_F(StreamTest, ABoardThatLeavesMidwayEndsTheStreamWithAMessageAndNoT) {
    auto board = AddBoard(1);
    const sim::DeviceId id = board->Id();
    console.onRecord = [&](std::size_t count) {
        if (count == 2) {
            // Unplugs the board from inside the printing of the second record, with the count of
            // 1000 still far off, so only the departure can end the stream.
            bus.Detach(id);
        }
        return true;
    };
    EXPECT_EQ(RunWithinLimit({"stream", "adc", "AN4", "--count", "1000"}, console),
              cli::kExitBoardFailed);
    // Replies that had already arrived may still be printed after the board has gone, so the exact
    // number is open.
    EXPECT_GE(console.Records().size(), 2u);
    EXPECT_NE(console.Messages().find("the board left"), std::string::npos) << console.Messages();
    // The command that started the stream is still the last one in the board's log, so no "T"
    // followed it.
    EXPECT_EQ(bus.OutputTexts(id).back(), "A 0x04");
}

TEST_F(CliTest, SendPrintsTheRepliesThatArriveWithinTheWait) {
    auto board = AddBoard(1);
    // The simulated board answers on the writing thread, before the wait begins.
    ASSERT_EQ(Run({"send", "g", "--wait", "100"}), cli::kExitDone) << console.Messages();
    // A newly made firmware object gives the expected reply, which holds because nothing has
    // changed the board's pins in this test.
    EXPECT_EQ(console.Records(), Lines{sim::BoardFirmware().PortStateReply()});
    EXPECT_EQ(Sent(*board), Lines{"g"});
}

TEST_F(CliTest, WatchReportsBoardsAsTheyArriveAndLeaveUntilInterrupted) {
    auto first = AddBoard(1);
    auto watch = std::async(std::launch::async, [&] { return Run({"watch", "--json"}); });
    // Each change to the bus waits for the record of the one before. Here the watch must have read
    // the first board's serial number before reading it is made to fail.
    ASSERT_TRUE(console.WaitForRecords(1));
    // On its way out the first board still shows, but no longer gives its serial number: a
    // look at the boards made since (the second board's arrival shows one) must not lose it.
    bus.SetSerialNumberReadFails(first->Id(), true);
    auto second = AddBoard(2);
    ASSERT_TRUE(console.WaitForRecords(2));
    first.reset();
    ASSERT_TRUE(console.WaitForRecords(3));
    inbox.Interrupt();
    ASSERT_EQ(watch.wait_for(kDeadlockLimit), std::future_status::ready);
    EXPECT_EQ(watch.get(), cli::kExitDone);
    const Lines records = console.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].starts_with(R"({"event":"add","serial":"SIM-0001",)")) << records[0];
    EXPECT_TRUE(records[1].starts_with(R"({"event":"add","serial":"SIM-0002",)")) << records[1];
    // The serial number can no longer be read at this point, so the watch must have kept it from
    // the board's arrival.
    EXPECT_TRUE(records[2].starts_with(R"({"event":"remove","serial":"SIM-0001",)")) << records[2];
    EXPECT_EQ(records[2].find("openable"), std::string::npos);
}

// A board that cannot be opened: the message says why in the system's words, and the exit code
// is 4 where this user may not open it (with the system's remedy where it has one), else 1.
TEST_F(CliTest, ABoardThatCannotBeOpenedSaysWhyAndExitsByTheReason) {
    // Gives a remedy with its refusals, as the hidraw port does.
    class RemedyingBus : public sim::SimBus {
      public:
        std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                              device::OpenError* why = nullptr) override {
            auto link = sim::SimBus::Open(path, why);
            // The caller may pass no place for the error, and the reason counts only when the open
            // failed. Other failures keep the remedy empty.
            if (!link && why != nullptr && why->reason == device::OpenFailure::NotPermitted) {
                why->remedy = u"this user may not open " + path + u"; see the udev rule";
            }
            return link;
        }
    };
    struct Case {
        device::OpenFailure reason;
        bool remedied;
        int exitCode;
        std::string message;
    };
    // A remedy replaces the whole sentence, as the first two rows show for the same reason;
    // without one the message names the path and adds the system's words in brackets. The remedy
    // does not affect the exit code.
    const Case cases[] = {
        {device::OpenFailure::NotPermitted, true, cli::kExitNotPermitted,
         "this user may not open /dev/hidraw7; see the udev rule"},
        {device::OpenFailure::NotPermitted, false, cli::kExitNotPermitted,
         "this user may not open the board at /dev/hidraw7 (Access is denied.)"},
        {device::OpenFailure::HeldByOther, false, cli::kExitBoardFailed,
         "another program holds the board at /dev/hidraw7 (The device is in use by another "
         "program.)"},
        {device::OpenFailure::Gone, false, cli::kExitBoardFailed,
         "the board at /dev/hidraw7 has gone (The device is not connected.)"},
        {device::OpenFailure::Other, false, cli::kExitBoardFailed,
         "the board at /dev/hidraw7 could not be opened (The device did not open.)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        sim::SimBus plain;
        RemedyingBus remedying;
        // Open is virtual, so the call through this base reference still reaches the version that
        // adds the remedy.
        sim::SimBus& refusing = test.remedied ? remedying : plain;
        device::SetHidPort(&refusing);
        sim::DeviceDescription description = NumberedBoard(1).description;
        // The ids by which a board is recognised. No board model is attached behind the device,
        // because the open is refused before a command could reach it.
        description.ids = {0x04D8, 0x003F};
        description.path = u"/dev/hidraw7";
        refusing.SetOpenFails(refusing.Attach(description), true, test.reason);
        RecordingConsole refused;
        EXPECT_EQ(cli::RunCli({"version"}, refused, inbox), test.exitCode);
        // Compares the entire output, so a second message would fail the test too. The final
        // newline is the one Messages() adds.
        EXPECT_EQ(refused.Messages(), "porvik-cli: " + test.message + "\n");
        // Points the port back at the fixture's bus before this round's two buses are destroyed.
        device::SetHidPort(&bus);
    }
}

}  // namespace
