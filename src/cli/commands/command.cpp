/*
 * Readers of command words that several commands can share; a refusal sets the error text and
 * stops the parse before any board is opened.
 */
#include "cli/commands/command.h"

#include "cli/pin_arguments.h"

namespace cli {

bool ReadNoWords(const std::vector<std::string>& words, Invocation&, std::string& error) {
    if (!words.empty()) {
        error = "\"" + words[0] + "\" is more than this command takes";
        return false;
    }
    return true;
}

bool ReadChannelWord(const std::string& word, Invocation& invocation, std::string& error) {
    // An index of 0 marks a word that names no channel.
    invocation.channelIndex = AnalogChannelIndex(word);
    if (invocation.channelIndex == 0) {
        error = "\"" + word + "\" is not a channel AN4 to AN11";
    }
    return invocation.channelIndex != 0;
}

}  // namespace cli
