#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/sim_bus.h"

namespace sim {

// How a hostile board spoils every reply it sends.
enum class ReplyDamage {
    None,
    FillsPayload,  // the reply, then filler up to the payload's end: no terminating zero
    HighBytes,    // the reply, then bytes counting up from 0x80, the last a code-page-932 lead byte
    Cut,          // the reply cut to its first `cutLength` bytes
    HugeNumbers,  // each number after ':' or "0x" given 17 more digits, far past 64 bits
};

// A board that breaks the rules that the program must survive. All off by default.
struct HostileOptions {
    ReplyDamage replyDamage = ReplyDamage::None;
    std::size_t cutLength = 0;
    bool silent = false;             // never answers, never streams
    bool streamsWithoutEnd = false;  // streams input replies from the start and ignores "T"
    bool writesFail = false;
    Leaving leaving = Leaving::Never;
};

// The bytes of `reply` as a board with `options` puts them into a payload of `payloadLength`
// bytes (not yet cut to it).
std::string DamageReply(std::string_view reply, const HostileOptions& options,
                        std::size_t payloadLength);

// Reads the reply damage and the answering habits from words, as a board controller takes them:
// "none", "silent", "stream-forever", "fill", "high-bytes", "cut=N", "huge-numbers", each word
// adding to the options before it. Nothing for an unknown word or an empty text.
std::optional<HostileOptions> ParseReplyHabits(std::string_view words);

}  // namespace sim
