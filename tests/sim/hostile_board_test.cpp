// The reply habits a board controller takes as words.
#include "platform/sim/hostile_board.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

// One line of words and the options they should give. The last three fields are compared only when
// the words are accepted.
struct HabitsCase {
    const char* words;
    std::optional<ReplyDamage> damage;  // nothing: the words are refused
    std::size_t cutLength;
    bool silent;
    bool streamsWithoutEnd;
};

TEST(ReplyHabits, WordsAddUpAndUnknownOrMalformedWordsAreRefused) {
    // Words apply from left to right. "none" wipes what came before it, so "silent" and
    // "huge-numbers" are lost while the later "stream-forever" holds. A cut needs a plain decimal
    // number: no digits, a trailing letter or a minus sign refuses it. One unknown word refuses
    // the whole line, even after a good one such as "fill".
    const HabitsCase cases[] = {
        {"cut=7", ReplyDamage::Cut, 7, false, false},
        {"cut=0 silent", ReplyDamage::Cut, 0, true, false},
        {"stream-forever high-bytes", ReplyDamage::HighBytes, 0, false, true},
        {"fill", ReplyDamage::FillsPayload, 0, false, false},
        {"silent huge-numbers none stream-forever", ReplyDamage::None, 0, false, true},
        {"", std::nullopt, 0, false, false},
        {"cut=", std::nullopt, 0, false, false},
        {"cut=7x", std::nullopt, 0, false, false},
        {"cut=-1", std::nullopt, 0, false, false},
        {"fill loud", std::nullopt, 0, false, false},
    };
    for (const HabitsCase& habits : cases) {
        SCOPED_TRACE(habits.words);
        const std::optional<HostileOptions> options = ParseReplyHabits(habits.words);
        // Fatal on a mismatch, because the checks below dereference both optionals.
        ASSERT_EQ(options.has_value(), habits.damage.has_value());
        if (!options) {
            continue;
        }
        EXPECT_EQ(options->replyDamage, *habits.damage);
        EXPECT_EQ(options->cutLength, habits.cutLength);
        EXPECT_EQ(options->silent, habits.silent);
        EXPECT_EQ(options->streamsWithoutEnd, habits.streamsWithoutEnd);
    }
}

}  // namespace
}  // namespace sim
