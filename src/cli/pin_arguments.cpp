/*
 * Turns command-line words such as "RB4=in+pullup" or "RC0=high" into the port values that
 * commands send. Both parsers hand their words to ForEachPinWord, which splits each one, finds its
 * pin and refuses repeats, while a lambda judges the value and adds it to the result. The first
 * bad word ends the parse with its message in `error`, and the partly built result is dropped.
 */
#include "cli/pin_arguments.h"

#include <algorithm>
#include <set>

#include "text/utf8.h"

namespace cli {

namespace {

// Folds only A to Z, by adding 32 ('R' is 82, 'r' is 114), so the locale plays no part. The sizes
// are compared first because std::equal reads as many characters of `b` as `a` has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Splits "PIN=VALUE" for each word, naming the pin once only; calls `apply(pin, value)`, which
// returns false for a value the pin cannot take.
template <typename Apply>
bool ForEachPinWord(const std::vector<std::string>& words, std::string& error, Apply apply) {
    // Holds the names as the pin table spells them, so "rb4=in" and "RB4=out" count as the same
    // pin.
    std::set<std::string_view> named;
    for (const std::string& word : words) {
        // Splits at the first '='; anything after it, a second '=' included, belongs to the value
        // and is left for `apply` to refuse.
        const std::size_t equals = word.find('=');
        const protocol::BoardPin* pin = equals == std::string::npos
                                            ? nullptr
                                            : PinNamed(std::string_view(word).substr(0, equals));
        if (pin == nullptr) {
            error = "\"" + word + "\" is not PIN=VALUE with a pin RB4 to RB7 or RC0 to RC7";
            return false;
        }
        if (!named.insert(pin->name).second) {
            error = std::string(pin->name) + " is named twice";
            return false;
        }
        if (!apply(*pin, std::string_view(word).substr(equals + 1))) {
            // `apply` has put its reason in this same `error`, which here gets the word in front
            // of it.
            error = "\"" + word + "\": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace

// The pointer leads into the pin table, so the caller does not own it.
const protocol::BoardPin* PinNamed(std::string_view name) {
    for (const protocol::BoardPin& pin : protocol::kBoardPins) {
        if (EqualsIgnoringCase(name, pin.name)) {
            return &pin;
        }
    }
    return nullptr;
}

int AnalogChannelIndex(std::string_view name) {
    // Counts from 1, which leaves 0 free to mean that no channel matched.
    for (int index = 1; index <= static_cast<int>(protocol::kAnalogChannels.size()); ++index) {
        if (EqualsIgnoringCase(name, text::ToUtf8(protocol::AnalogChannelName(index)))) {
            return index;
        }
    }
    return 0;
}

std::optional<protocol::PortSetup> ParsePortSetup(const std::vector<std::string>& words,
                                                  std::string& error) {
    protocol::PortSetup setup;
    for (const protocol::BoardPin& pin : protocol::kBoardPins) {
        // Every pin starts as an input (true) without pull-up (false); the words then change only
        // the pins they name.
        setup = protocol::WithPinSetup(setup, pin, true, false);
    }
    const bool parsed =
        ForEachPinWord(words, error, [&](const protocol::BoardPin& pin, std::string_view mode) {
            constexpr std::string_view kPullUp = "+pullup";
            // Strictly longer, so that something is left for the direction: "in+pullup" has 9
            // characters, the suffix 7, which leaves "in". A bare "+pullup" is not split and fails
            // as a direction.
            const bool pullUp =
                mode.size() > kPullUp.size() &&
                EqualsIgnoringCase(mode.substr(mode.size() - kPullUp.size()), kPullUp);
            const std::string_view direction =
                pullUp ? mode.substr(0, mode.size() - kPullUp.size()) : mode;
            const bool input = EqualsIgnoringCase(direction, "in");
            if (!input && !EqualsIgnoringCase(direction, "out")) {
                error = "the mode is in or out, with +pullup for a pull-up";
                return false;
            }
            // Tested before the setup is changed, and for "out" as well as "in".
            if (pullUp && !protocol::HasPullUp(pin)) {
                error = "only RB4 to RB7 have pull-ups";
                return false;
            }
            setup = protocol::WithPinSetup(setup, pin, input, pullUp);
            return true;
        });
    return parsed ? std::optional(setup) : std::nullopt;
}

std::optional<protocol::PortLevels> ParsePortLevels(const std::vector<std::string>& words,
                                                    std::string& error) {
    protocol::PortLevels levels;
    const bool parsed =
        ForEachPinWord(words, error, [&](const protocol::BoardPin& pin, std::string_view level) {
            // Digits are compared as they are and words in any letter case; whatever is neither
            // high nor low is refused, not taken as low.
            const bool high = level == "1" || EqualsIgnoringCase(level, "high");
            if (!high && level != "0" && !EqualsIgnoringCase(level, "low")) {
                error = "the level is 1 or high, 0 or low";
                return false;
            }
            levels = protocol::WithPinLevel(levels, pin, high);
            return true;
        });
    return parsed ? std::optional(levels) : std::nullopt;
}

}  // namespace cli
