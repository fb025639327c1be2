/*
 * Turns the command line's words into an Invocation in two passes. The first sorts them into raw
 * option strings and positional words without knowing the command. The second looks up the first
 * positional word in the command table, checks and converts the options by that command's option
 * bits, and lets the command read its own words. The first error found ends the parse with an
 * empty result.
 */
#include "cli/cli_arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/commands/command_table.h"

namespace cli {

namespace {

using std::chrono::milliseconds;

// Beyond these no one means what they wrote, and the clock could not count to them.
constexpr long long kMaxWaitMs = 3'600'000;     // an hour
// 366 days of 86400 seconds are 31622400, the number that the error text for --seconds repeats. In
// milliseconds that is about 3.2e10, which a long long holds with ease.
constexpr double kMaxSeconds = 366.0 * 86'400;  // a year

// --help around the commands' own lines.
constexpr std::string_view kUsageStart = R"(usage: porvik-cli [--board SELECTOR] COMMAND [OPTIONS]

Commands:)";
constexpr std::string_view kUsageEnd = R"(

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

// The options as they stand on the command line, before the command says which it takes.
struct Options {
    // An empty optional means the option was not given, which differs from an empty value, as in
    // --board=.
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
    // from_chars stops at the first character it cannot use, so the end is checked as well: "12x"
    // reads as 12 but is refused. An empty text, a leading blank or plus sign and a value out of
    // Number's range are refused too.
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
    // Where csv is not allowed it ends like an unknown word, and the caller words the error for
    // both.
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
        // A lone "-" is a plain word, and so is every word after "--", which lets a command text
        // that begins with a dash through.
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
            // Fills the same field as --format, so the later of the two on the command line wins.
            options.format = "json";
            continue;
        }
        std::string name = word;
        std::optional<std::string> value;
        // Splits at the first equals sign only, so the value may hold more of them: --board=a=b
        // gives the value "a=b".
        if (const std::size_t equals = word.find('='); equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        // Finds the field to fill, so that all five options share the handling of their value
        // below. An option given twice keeps its last value.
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
            // The next word is the value whatever it looks like: --count -5 gets as far as the
            // range check, and --board --json takes "--json" as the selector. The increment keeps
            // the loop from reading it again as a word of its own.
            value = words[++i];
        }
        *slot = std::move(value);
    }
    return true;
}

// Checks each option given against what the command takes, and stores it.
bool ApplyOptions(Invocation& invocation, const CommandSpec& spec, const Options& options,
                  std::string& error) {
    // Returns false so that a check can set the error and leave in one statement.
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
        // Either bit admits the option, but csv is accepted only with kAnyFormat.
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
            // The comparisons are negated so that a NaN, which from_chars reads from "nan", is
            // refused too: every comparison with it is false.
            if (!seconds || !(*seconds > 0) || !(*seconds <= kMaxSeconds)) {
                error = "--seconds takes a number above 0, up to 31622400 (a year)";
                return false;
            }
            // Rounds to the nearest millisecond: 1.5 gives 1500 and 0.0016 gives 2.
            invocation.duration = milliseconds(std::llround(*seconds * 1000));
        }
    }
    // The command's own default holds unless --wait replaces it below, where 0 is a valid wait.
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
    // Comes before the command is looked up, so --help works with a missing or unknown command.
    // With both options given, help wins. An unknown option has already failed by now.
    if (options.help || options.version) {
        invocation.request =
            options.help ? Invocation::Request::Help : Invocation::Request::Version;
        return invocation;
    }
    if (positional.empty()) {
        error = "a command is missing";
        return std::nullopt;
    }
    const auto commands = CommandTable();
    const auto named = std::find_if(commands.begin(), commands.end(), [&](const CommandSpec* spec) {
        return spec->name == positional[0];
    });
    if (named == commands.end()) {
        error = "unknown command \"" + positional[0] + "\"";
        return std::nullopt;
    }
    const CommandSpec& spec = **named;
    invocation.request = Invocation::Request::Command;
    // Points at the spec that the table refers to, not at a copy, so the spec must outlive the
    // invocation.
    invocation.command = &spec;
    // Options are checked first, so one that the command does not take is reported before any
    // fault in its words. The command's name itself is left out of what readWords gets.
    if (!ApplyOptions(invocation, spec, options, error) ||
        !spec.readWords({positional.begin() + 1, positional.end()}, invocation, error)) {
        return std::nullopt;
    }
    return invocation;
}

// Each piece after kUsageStart brings its own leading line end, so they are joined without
// separators.
std::string UsageText() {
    std::string usage(kUsageStart);
    for (const CommandSpec* command : CommandTable()) {
        usage += command->usage;
    }
    usage += kUsageEnd;
    return usage;
}

}  // namespace cli
