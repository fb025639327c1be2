// Text conversion with code page 932, as a Japanese Windows system does it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/cp932_text.h"

namespace {

struct ConversionCase {
    const char* name;
    std::u16string wide;
    std::size_t capacity;
    std::string ansi;        // WideToCp932 of `wide` into `capacity` bytes
    std::u16string decoded;  // Cp932ToWide of `ansi`
};

// Code page 932 bytes: ｱ = B1, 日 = 93 FA, 本 = 96 7B, ～ (U+FF5E) = 81 60.
const std::vector<ConversionCase> kConversions = {
    {"Ascii", u"a 0x1f", 64, "a 0x1f", u"a 0x1f"},
    {"HalfWidthKatakanaAndKanji", u"ｱ日本", 64, "\xB1\x93\xFA\x96\x7B", u"ｱ日本"},
    {"Cp932OwnMapping", u"～", 64, "\x81\x60", u"～"},
    // Cut like the Windows build, inside a character; its lone lead byte decodes to '?'.
    {"CutAtTheCapacity", u"日本", 3, "\x93\xFA\x96", u"日?"},
    {"MissingCharacterBecomesQuestionMark", u"a€b", 64, "a?b", u"a?b"},
    {"LastAsciiAndFirstUnitBeyond", u"~\\\x7F\x80", 64, "~\\\x7F?", u"~\\\x7F?"},
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

class Cp932TextTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Cp932TextTest, ConvertsBothWays) {
    const ConversionCase& c = GetParam();
    std::string ansi(c.capacity, '\0');
    ansi.resize(posix::WideToCp932(c.wide, ansi.data(), ansi.size()));
    EXPECT_EQ(ansi, c.ansi);

    std::u16string wide(64, u'\0');
    wide.resize(posix::Cp932ToWide(c.ansi, wide.data(), wide.size()));
    EXPECT_EQ(wide, c.decoded);
}

INSTANTIATE_TEST_SUITE_P(Texts, Cp932TextTest, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cp932Text, DecodingStopsAtTheCapacityAndMarksUndecodableBytes) {
    std::u16string wide(2, u'\0');
    wide.resize(
        posix::Cp932ToWide("\x93\xFA\x96\x7B"
                           "abc",
                           wide.data(), wide.size()));
    EXPECT_EQ(wide, u"日本");

    wide.assign(8, u'\0');
    wide.resize(
        posix::Cp932ToWide("a\xFF"
                           "b\x93",
                           wide.data(), wide.size()));
    EXPECT_EQ(wide, u"a?b?");
}

}  // namespace
