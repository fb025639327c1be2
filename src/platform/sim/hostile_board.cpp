/*
 * Spoils a well-formed reply in one chosen way, and reads the choice from a line of words.
 * DamageReply applies the single damage named in the options, leaving the rewriting of numbers to
 * WithHugeNumbers. ParseReplyHabits folds its words from left to right into one options value, so
 * a later damage word replaces an earlier one.
 */
#include "platform/sim/hostile_board.h"

#include <charconv>
#include <sstream>

namespace sim {

namespace {

constexpr char kFiller = '#';
constexpr unsigned char kFirstHighByte = 0x80;
constexpr unsigned char kCodePage932LeadByte = 0x81;
// One followed by sixteen zeros: a number with this in front is at least 2^64.
constexpr std::string_view kHugeNumberDigits = "10000000000000000";

std::string WithHugeNumbers(std::string_view reply) {
    std::string damaged;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        damaged += reply[i];
        const bool afterColon = reply[i] == ':';
        // "0x1F" becomes "0x100000000000000001F". Only the text already passed is looked at, so
        // digits go in after a colon even where no number follows.
        const bool afterHexPrefix = reply[i] == 'x' && i > 0 && reply[i - 1] == '0';
        if (afterColon || afterHexPrefix)
            damaged += kHugeNumberDigits;
    }
    return damaged;
}

}  // namespace

std::string DamageReply(std::string_view reply, const HostileOptions& options,
                        std::size_t payloadLength) {
    std::string damaged(reply);
    switch (options.replyDamage) {
        case ReplyDamage::None:
            break;
        case ReplyDamage::FillsPayload:
            // Resizing only ever lengthens here: a 5-byte reply gets 59 fillers in a 64-byte
            // payload, and one already that long stays as it is.
            if (damaged.size() < payloadLength)
                damaged.resize(payloadLength, kFiller);
            break;
        case ReplyDamage::HighBytes:
            // Stops one byte short to leave room for the lead byte. A 3-byte reply in an 8-byte
            // payload gets 0x80 to 0x83, then 0x81.
            for (unsigned char next = kFirstHighByte; damaged.size() + 1 < payloadLength;
                 next = next == 0xFF ? kFirstHighByte : next + 1) {
                damaged += static_cast<char>(next);
            }
            if (damaged.size() < payloadLength)
                damaged += static_cast<char>(kCodePage932LeadByte);
            break;
        case ReplyDamage::Cut:
            // Without the minimum, a cut beyond the reply's end would pad it with zero bytes.
            damaged.resize(std::min(damaged.size(), options.cutLength));
            break;
        case ReplyDamage::HugeNumbers:
            damaged = WithHugeNumbers(reply);
            break;
    }
    return damaged;
}

std::optional<HostileOptions> ParseReplyHabits(std::string_view words) {
    std::istringstream stream{std::string(words)};
    HostileOptions options;
    std::string word;
    bool any = false;
    while (stream >> word) {
        any = true;
        constexpr std::string_view kCut = "cut=";
        if (word == "none") {
            // Drops the habits read so far as well as the damage: "silent none fill" leaves only
            // the fill.
            options = HostileOptions{};
        } else if (word == "silent") {
            options.silent = true;
        } else if (word == "stream-forever") {
            options.streamsWithoutEnd = true;
        } else if (word == "fill") {
            options.replyDamage = ReplyDamage::FillsPayload;
        } else if (word == "high-bytes") {
            options.replyDamage = ReplyDamage::HighBytes;
        } else if (word == "huge-numbers") {
            options.replyDamage = ReplyDamage::HugeNumbers;
        } else if (word.starts_with(kCut)) {
            const char* first = word.data() + kCut.size();
            const char* last = word.data() + word.size();
            std::size_t length = 0;
            const auto [end, error] = std::from_chars(first, last, length);
            // Refuses "cut=", "cut=12x" and a number too large for std::size_t.
            if (first == last || error != std::errc{} || end != last) {
                return std::nullopt;
            }
            options.replyDamage = ReplyDamage::Cut;
            options.cutLength = length;
        } else {
            return std::nullopt;
        }
    }
    return any ? std::optional(options) : std::nullopt;
}

}  // namespace sim
