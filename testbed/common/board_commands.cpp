/*
 * Turns one line of text into one call on BoardControls and turns the outcome into a reply. The
 * first word picks the branch, and the branch reads its arguments from the same stream in order,
 * so what one read leaves behind is what the next one gets. Missing or malformed arguments are
 * answered with an error before the board is called. An unknown first word gives no reply at all,
 * which leaves the answer to the caller.
 */
#include "board_commands.h"

#include <sstream>

#include "platform/sim/board_firmware.h"

namespace testbed {

namespace {

// The newline goes before each payload, so the result can be appended straight to "ok". Payloads
// {0x01, 0xAB} and {0xFF} give "\n01ab\nff"; no payloads give "", and the reply stays a bare "ok".
std::string HexLines(const std::vector<std::vector<std::uint8_t>>& payloads) {
    std::string text;
    for (const std::vector<std::uint8_t>& payload : payloads) {
        text += '\n';
        for (const std::uint8_t byte : payload) {
            text += "0123456789abcdef"[byte >> 4];
            text += "0123456789abcdef"[byte & 0xF];
        }
    }
    return text;
}

// "4" to "11", or "AN4" to "AN11": the channel's number, or nothing.
std::optional<int> AdcChannel(std::string word) {
    // Without the prefix "AN4" becomes "4"; mixed case such as "An4" keeps its letters and fails
    // in stoi.
    if (word.starts_with("AN") || word.starts_with("an")) {
        word.erase(0, 2);
    }
    int channel = 0;
    std::size_t used = 0;
    try {
        channel = std::stoi(word, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // stoi stops at the first character it can't use: "4x" gives 4 with `used` at 1, which the
    // length comparison rejects.
    if (used != word.size() || !sim::BoardFirmware::IsAdcChannel(channel)) {
        return std::nullopt;
    }
    return channel;
}

// "wave", or a value from 0 to 0xFFFF, decimal or with "0x".
std::optional<std::optional<std::uint16_t>> AdcValue(const std::string& word) {
    // The outer optional says whether the word was understood, the inner one whether there is a
    // value to hold.
    if (word == "wave") {
        // "Follow the wave": engaged and empty, built in place, since GCC 12 at -O3 takes an empty
        // optional converted into the outer one for an uninitialised value.
        return std::optional<std::optional<std::uint16_t>>(std::in_place, std::nullopt);
    }
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        // Base 0 lets the prefix choose the base, so "0x1F" gives 31.
        value = std::stoul(word, &used, 0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // "-1" is refused here too: stoul wraps it to the largest unsigned long, far above 0xFFFF.
    if (used != word.size() || value > 0xFFFF) {
        return std::nullopt;
    }
    return std::optional(static_cast<std::uint16_t>(value));
}

}  // namespace

std::optional<std::string> ExecuteBoardCommand(BoardControls& boards, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    int number = 0;
    const auto needsNumber = [&] { return static_cast<bool>(words >> number); };
    bool done = false;
    if (command == "plug" || command == "unplug") {
        if (!needsNumber()) {
            return "error: a board number is missing";
        }
        done = command == "plug" ? boards.PlugBoard(number) : boards.UnplugBoard(number);
    } else if (command == "outputs") {
        if (!needsNumber()) {
            return "error: a board number is missing";
        }
        const auto outputs = boards.OutputPayloads(number);
        // A board that has received nothing still answers "ok"; only an empty optional means there
        // is no such board.
        return outputs ? "ok" + HexLines(*outputs) : "error: no board " + std::to_string(number);
    } else if (command == "stream-period") {
        int milliseconds = 0;
        if (!needsNumber() || !(words >> milliseconds) || milliseconds <= 0) {
            return "error: stream-period takes N MS";
        }
        done = boards.SetStreamPeriod(number, std::chrono::milliseconds(milliseconds));
    } else if (command == "habits") {
        std::string rest;
        // getline keeps the space after the number, which is why the error text below has none
        // after its colon. With nothing after the number it fails.
        if (!needsNumber() || !std::getline(words, rest)) {
            return "error: habits takes N WORDS...";
        }
        const std::optional<sim::HostileOptions> habits = sim::ParseReplyHabits(rest);
        if (!habits) {
            return "error: unknown habits:" + rest;
        }
        done = boards.SetReplyHabits(number, *habits);
    } else if (command == "serial") {
        std::string serialNumber;
        if (!needsNumber()) {
            return "error: serial takes N [TEXT]";
        }
        // With no word left the string stays empty, which asks for no serial number, so this read
        // is not checked.
        words >> serialNumber;
        done = boards.SetSerialNumber(number, serialNumber);
    } else if (command == "adc") {
        std::string channelWord;
        std::string valueWord;
        if (!needsNumber() || !(words >> channelWord >> valueWord)) {
            return "error: adc takes N CHANNEL VALUE|wave";
        }
        const auto channel = AdcChannel(channelWord);
        const auto value = AdcValue(valueWord);
        if (!channel || !value) {
            return "error: adc takes a channel 4 to 11 and a value to 65535, or wave";
        }
        // `*value` is still an optional, and it is empty for "wave".
        done = boards.SetAdcInput(number, *channel, *value);
    } else {
        return std::nullopt;
    }
    return done ? "ok" : "error: " + line + " failed";
}

}  // namespace testbed
