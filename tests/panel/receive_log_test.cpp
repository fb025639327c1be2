/*
 * Checks the receive log's display: the latest five appended texts, oldest first, joined by CR LF,
 * with a text longer than 64 characters cut there. Short sequences run as table cases, each on a
 * fresh log, while one long run appends numbered texts to take the log past its thousand slots.
 * The table holds both the return value of Append and the result of Shown to the same expected
 * text. The last test covers the prefix check for continuous input replies, which needs no log.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "panel/receive_log.h"

namespace {

using panel::ReceiveLog;

std::u16string Numbered(int n) {
    std::u16string text = u"t";
    for (char digit : std::to_string(n)) {
        text += static_cast<char16_t>(digit);
    }
    return text;
}

// `texts` are appended in order, and `shown` is the whole display after the last of them, with
// breaks only between lines.
struct LogCase {
    const char* name;
    std::vector<std::u16string> texts;
    std::u16string shown;
};

void PrintTo(const LogCase& logCase, std::ostream* out) {
    *out << logCase.name;
}

class ReceiveLogWindow : public ::testing::TestWithParam<LogCase> {};

TEST_P(ReceiveLogWindow, ShowsTheLatestFiveJoinedByLineBreaks) {
    ReceiveLog log;
    std::u16string shown;
    for (const std::u16string& text : GetParam().texts) {
        shown = log.Append(text);
    }
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_EQ(log.Shown(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveLogWindow,
    ::testing::Values(
        LogCase{"first", {u"A"}, u"A"},
        LogCase{"five", {u"A", u"B", u"C", u"D", u"E"}, u"A\r\nB\r\nC\r\nD\r\nE"},
        LogCase{"six", {u"A", u"B", u"C", u"D", u"E", u"F"}, u"B\r\nC\r\nD\r\nE\r\nF"},
        LogCase{"empty line between neighbours", {u"A", u"", u"B"}, u"A\r\n\r\nB"},
        // The oldest line leaves whole, whatever it holds, and an empty one leaves its break.
        LogCase{"line holding a break, then an empty one, pass out",
                {u"x\r\ny", u"", u"C", u"D", u"E", u"F", u"G"},
                u"C\r\nD\r\nE\r\nF\r\nG"},
        LogCase{"seventy characters cut to 64",
                {std::u16string(64, u'x') + u"yyyyyy"},
                std::u16string(64, u'x')},
        LogCase{"exactly 64 kept whole", {std::u16string(64, u'z')}, std::u16string(64, u'z')}),
    [](const auto& info) {
        // GoogleTest accepts only ASCII letters, digits and underscores here, so "seventy
        // characters cut to 64" becomes "seventy_characters_cut_to_64". The cast keeps
        // std::isalnum defined where a char is negative.
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(ReceiveLog, KeepsShowingTheLatestFiveAcrossTheWrapOfItsThousandSlots) {
    ReceiveLog log;
    for (int n = 0; n < 998; ++n) {
        log.Append(Numbered(n));
    }
    // Texts 998 and 999 fill the last slots; 1000 and on reuse the first ones.
    const std::pair<int, std::u16string> around[] = {
        {998, u"t994\r\nt995\r\nt996\r\nt997\r\nt998"},
        {999, u"t995\r\nt996\r\nt997\r\nt998\r\nt999"},
        {1000, u"t996\r\nt997\r\nt998\r\nt999\r\nt1000"},
        {1001, u"t997\r\nt998\r\nt999\r\nt1000\r\nt1001"},
        {1002, u"t998\r\nt999\r\nt1000\r\nt1001\r\nt1002"},
        {1003, u"t999\r\nt1000\r\nt1001\r\nt1002\r\nt1003"},
        {1004, u"t1000\r\nt1001\r\nt1002\r\nt1003\r\nt1004"},
    };
    // The Append under test also moves the log on, so the rows must stay consecutive and start at
    // 998, right after the loop above.
    for (const auto& [n, shown] : around) {
        EXPECT_EQ(log.Append(Numbered(n)), shown) << "after text " << n;
    }

    // Runs through a second wrap, at text 2000, where slots already reused once are written again.
    for (int n = 1005; n < 2500; ++n) {
        log.Append(Numbered(n));
    }
    EXPECT_EQ(log.Shown(), u"t2495\r\nt2496\r\nt2497\r\nt2498\r\nt2499");
}

TEST(ReceiveLog, InputRepliesAreRecognisedOnlyByLowerCaseInpAtTheStart) {
    EXPECT_TRUE(panel::IsContinuousInputText(u"inp"));
    EXPECT_TRUE(panel::IsContinuousInputText(u"inp 0x0123 b 0x10 c 0x01"));
    EXPECT_FALSE(panel::IsContinuousInputText(u"INP 0x0123"));
    EXPECT_FALSE(panel::IsContinuousInputText(u"Inp"));
    EXPECT_FALSE(panel::IsContinuousInputText(u" inp"));
    EXPECT_FALSE(panel::IsContinuousInputText(u"in"));
    EXPECT_FALSE(panel::IsContinuousInputText(u""));
}

}  // namespace
