#include "cli/cli_arguments.h"

#include <charconv>
#include <cmath>

#include "cli/pin_arguments.h"

namespace cli {

namespace {

using std::chrono::milliseconds;

// The options that a command takes besides --help and --version.
enum OptionBit : unsigned {
    kBoardOption = 1,
    kTextOrJson = 2,  // --json, --format text|json
    kAnyFormat = 4,   // --json, --format text|csv|json
    kCountAndSeconds = 8,
    kWaitOption = 16,
};

struct CommandSpec {
    std::string_view name;
    Command command;
    unsigned options;
    milliseconds defaultWait;
};

constexpr milliseconds kAnswerWait{1000};
constexpr milliseconds kSendWait{500};
// Beyond these no one means what they wrote, and the clock could not count to them.
constexpr long long kMaxWaitMs = 3'600'000;     // an hour
constexpr double kMaxSeconds = 366.0 * 86'400;  // a year

constexpr CommandSpec kCommands[] = {
    {"list", Command::List, kTextOrJson, {}},
    {"watch", Command::Watch, kTextOrJson, {}},
    {"version", Command::BoardVersion, kBoardOption | kTextOrJson | kWaitOption, kAnswerWait},
    {"ports", Command::Ports, kBoardOption | kAnyFormat | kWaitOption, kAnswerWait},
    {"adc", Command::Adc, kBoardOption | kAnyFormat | kWaitOption, kAnswerWait},
    {"stream", Command::Stream, kBoardOption | kAnyFormat | kCountAndSeconds | kWaitOption,
     kAnswerWait},
    {"setup", Command::Setup, kBoardOption, {}},
    {"out", Command::Out, kBoardOption, {}},
    {"send", Command::Send, kBoardOption | kWaitOption, kSendWait},
    {"boot", Command::Boot, kBoardOption, {}},
};

// The options as they stand on the command line, before the command says which it takes.
struct Options {
    std::optional<std::string> board;
    std::optional<std::string> format;
    std::optional<std::string> count;
    std::optional<std::string> seconds;
    std::optional<std::string> wait;
    bool help = false;
    bool version = false;
};

template <typename Number>
std::optional<Number> ParseNumber(const std::string& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Format> ParseFormat(const std::string& text, bool csvAllowed) {
    if (text == "text") {
        return Format::Text;
    }
    if (text == "json") {
        return Format::Json;
    }
    if (text == "csv" && csvAllowed) {
        return Format::Csv;
    }
    return std::nullopt;
}

// Reads the options and gathers the other words; false, with `error` set, for an unknown
// option or one without its value.
bool ReadOptions(const std::vector<std::string>& words, Options& options,
                 std::vector<std::string>& positional, std::string& error) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || !word.starts_with("-") || word == "-") {
            positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            options.help = true;
            continue;
        }
        if (word == "--version") {
            options.version = true;
            continue;
        }
        if (word == "--json") {
            options.format = "json";
            continue;
        }
        std::string name = word;
        std::optional<std::string> value;
        if (const std::size_t equals = word.find('='); equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        std::optional<std::string>* slot = name == "--board"     ? &options.board
                                           : name == "--format"  ? &options.format
                                           : name == "--count"   ? &options.count
                                           : name == "--seconds" ? &options.seconds
                                           : name == "--wait"    ? &options.wait
                                                                 : nullptr;
        if (slot == nullptr) {
            error = "unknown option " + name;
            return false;
        }
        if (!value) {
            if (i + 1 == words.size()) {
                error = name + " needs a value";
                return false;
            }
            value = words[++i];
        }
        *slot = std::move(value);
    }
    return true;
}

// The command's own words: CHANNEL of adc, SOURCE [CHANNEL] of stream, the pins of setup and
// out, TEXT of send.
bool ReadCommandWords(Invocation& invocation, const std::vector<std::string>& arguments,
                      std::string& error) {
    const auto channel = [&](const std::string& name) {
        invocation.channelIndex = AnalogChannelIndex(name);
        if (invocation.channelIndex == 0) {
            error = "\"" + name + "\" is not a channel AN4 to AN11";
        }
        return invocation.channelIndex != 0;
    };
    switch (invocation.command) {
        case Command::Adc:
            if (arguments.size() != 1) {
                error = "adc takes one channel, AN4 to AN11";
                return false;
            }
            return channel(arguments[0]);
        case Command::Stream:
            if (arguments.size() == 1 && arguments[0] == "ports") {
                invocation.streamSource = StreamSource::Ports;
                return true;
            }
            if (arguments.size() == 2 && arguments[0] == "adc") {
                invocation.streamSource = StreamSource::Adc;
                return channel(arguments[1]);
            }
            error = "stream takes \"ports\" or \"adc CHANNEL\"";
            return false;
        case Command::Setup:
            if (const auto setup = ParsePortSetup(arguments, error)) {
                invocation.setup = *setup;
                return true;
            }
            return false;
        case Command::Out:
            if (const auto levels = ParsePortLevels(arguments, error)) {
                invocation.levels = *levels;
                return true;
            }
            return false;
        case Command::Send:
            if (arguments.size() != 1) {
                error = "send takes one command text (quote one with blanks)";
                return false;
            }
            invocation.text = arguments[0];
            return true;
        default:
            if (!arguments.empty()) {
                error = "\"" + arguments[0] + "\" is more than this command takes";
                return false;
            }
            return true;
    }
}

// Checks each option given against what the command takes, and stores it.
bool ApplyOptions(Invocation& invocation, const CommandSpec& spec, const Options& options,
                  std::string& error) {
    const auto refuse = [&](std::string_view option) {
        error = std::string(option) + " does not apply to " + std::string(spec.name);
        return false;
    };
    if (options.board) {
        if (!(spec.options & kBoardOption)) {
            return refuse("--board");
        }
        invocation.board = *options.board;
    }
    if (options.format) {
        if (!(spec.options & (kTextOrJson | kAnyFormat))) {
            return refuse("--format");
        }
        const auto format = ParseFormat(*options.format, (spec.options & kAnyFormat) != 0);
        if (!format) {
            error = "\"" + *options.format + "\" is not a format of " + std::string(spec.name);
            return false;
        }
        invocation.format = *format;
    }
    if (options.count || options.seconds) {
        if (!(spec.options & kCountAndSeconds)) {
            return refuse(options.count ? "--count" : "--seconds");
        }
        if (options.count) {
            invocation.count = ParseNumber<long long>(*options.count);
            if (!invocation.count || *invocation.count < 1) {
                error = "--count takes a whole number from 1";
                return false;
            }
        }
        if (options.seconds) {
            const auto seconds = ParseNumber<double>(*options.seconds);
            if (!seconds || !(*seconds > 0) || !(*seconds <= kMaxSeconds)) {
                error = "--seconds takes a number above 0, up to 31622400 (a year)";
                return false;
            }
            invocation.duration = milliseconds(std::llround(*seconds * 1000));
        }
    }
    invocation.wait = spec.defaultWait;
    if (options.wait) {
        if (!(spec.options & kWaitOption)) {
            return refuse("--wait");
        }
        const auto wait = ParseNumber<long long>(*options.wait);
        if (!wait || *wait < 0 || *wait > kMaxWaitMs) {
            error = "--wait takes milliseconds, a whole number from 0 to 3600000 (an hour)";
            return false;
        }
        invocation.wait = milliseconds(*wait);
    }
    return true;
}

}  // namespace

std::optional<Invocation> ParseArguments(const std::vector<std::string>& words,
                                         std::string& error) {
    Options options;
    std::vector<std::string> positional;
    if (!ReadOptions(words, options, positional, error)) {
        return std::nullopt;
    }
    Invocation invocation;
    if (options.help || options.version) {
        invocation.command = options.help ? Command::Help : Command::Version;
        return invocation;
    }
    if (positional.empty()) {
        error = "a command is missing";
        return std::nullopt;
    }
    const CommandSpec* spec = nullptr;
    for (const CommandSpec& candidate : kCommands) {
        if (candidate.name == positional[0]) {
            spec = &candidate;
        }
    }
    if (spec == nullptr) {
        error = "unknown command \"" + positional[0] + "\"";
        return std::nullopt;
    }
    invocation.command = spec->command;
    if (!ApplyOptions(invocation, *spec, options, error) ||
        !ReadCommandWords(invocation, {positional.begin() + 1, positional.end()}, error)) {
        return std::nullopt;
    }
    return invocation;
}

std::string_view UsageText() {
    return R"(usage: porvik-cli [--board SELECTOR] COMMAND [OPTIONS]

Commands:
  list [--json]                every board present: serial number, USB location, device
                               path, and whether this user may open it
  watch [--json]               a line for each board that arrives or leaves, until Ctrl+C
  version [--json]             the board's version line (its reply to "v")
  ports [--format F]           each pin's direction, level and pull-up as the board reports
  adc CHANNEL [--format F]     one reading of CHANNEL: raw count and volts at 5.00 V
  stream ports [OPTIONS]       the pin levels, a line with its time for each reply, until
  stream adc CHANNEL [OPTIONS] the end, Ctrl+C or a closed pipe; then "T" ends the board's
                               continuous input
      --count N                end after N lines
      --seconds S              end after S seconds (up to a year)
      --format text|csv|json
  setup [PIN=MODE...]          every pin's direction and pull-up, as "Port setup" sends them:
                               MODE is in or out, with +pullup for a pull-up (RB4 to RB7);
                               a pin not named is an input without pull-up
  out [PIN=LEVEL...]           every output level, as "Port output" sends them: LEVEL is 1
                               (high) or 0 (low); a pin not named is low
  send TEXT [--wait MS]        any command text; prints what the board sends within MS
                               milliseconds (500)
  boot                         the board restarts into its bootloader

  PIN is RB4 to RB7 or RC0 to RC7. CHANNEL is AN4 to AN11; its pin becomes an analogue
  input without pull-up, as the dialog's channel list makes it.

Options:
  --board SELECTOR   the board with this serial number, location or device path; without
                     it, the only board present
  --wait MS          how long version, ports, adc and stream wait for the board's answer
                     (1000), and send for its replies (500); up to 3600000
                     (a stream's answer is its first reply)
  --format F         text, csv or json: one record a line
  --help, --version

Exit codes: 0 done (a stream or watch ended by Ctrl+C too); 1 the board failed, left or did
not answer within --wait (a command other than a stream or send cut short by Ctrl+C too);
2 usage; 3 no board, or several and none chosen; 4 this user may not open the board.)";
}

}  // namespace cli
