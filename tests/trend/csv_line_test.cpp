// The recording's line format for each reply form.
#include <gtest/gtest.h>

#include "german_locale.h"
#include "trend/csv_line.h"

namespace trend {
namespace {

constexpr text::LocalTime kTime{2026, 3, 7, 9, 5, 1, 42};

TEST(CsvLineTest, HeaderNamesEveryField) {
    EXPECT_EQ(CsvHeader(), "time,ms_since_start,channel,raw,volts,port_b,port_c\r\n");
}

struct LineCase {
    CsvRecord record;
    const char* expected;
};

const LineCase kLineCases[] = {
    // An ADC reply carries no port levels.
    {{kTime, 0, "AN4", 512, std::nullopt, std::nullopt},
     "2026-03-07T09:05:01.042,0,AN4,512,2.502,,\r\n"},
    // An input reply carries both.
    {{kTime, 61'500, "AN11", 1023, 0xf0, 0x01},
     "2026-03-07T09:05:01.042,61500,AN11,1023,5.000,0xf0,0x01\r\n"},
    // No channel applied; values the board sent out of range are written as they came.
    {{{2027, 12, 31, 23, 59, 59, 999}, 5'000'000'000, "", -1, 0x1ff, -1},
     "2027-12-31T23:59:59.999,5000000000,,-1,-0.005,0x1ff,0xffffffff\r\n"},
    {{kTime, 1, "AN5", -2147483647 - 1, std::nullopt, std::nullopt},
     "2026-03-07T09:05:01.042,1,AN5,-2147483648,-10496010.010,,\r\n"},
};

TEST(CsvLineTest, EachReplyFormGivesItsLine) {
    for (const LineCase& c : kLineCases) {
        EXPECT_EQ(FormatCsvLine(c.record), c.expected);
    }
}

// QApplication gives the process the user's locale, in which "%.3f" writes "2,502": the lines
// stay the same, with seven fields.
TEST(CsvLineTest, ACommaDecimalLocaleChangesNoLine) {
    trend_test::GermanLocale locale;
    ASSERT_TRUE(locale.Made()) << "no de_DE.UTF-8 locale here; scripts/test.sh makes it";
    for (const LineCase& c : kLineCases) {
        EXPECT_EQ(FormatCsvLine(c.record), c.expected);
    }
}

}  // namespace
}  // namespace trend
