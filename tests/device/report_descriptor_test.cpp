// Report lengths and numbering from report descriptors, well-formed and not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/report_descriptor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
    int input;
    int output;
    bool numbered;
};

struct DescriptorCase {
    std::string name;
    Bytes descriptor;
    std::optional<Layout> expected;  // empty: malformed
};

// Vendor page, 64 bytes in and 64 out, no report ID: the board's own layout.
const Bytes kBoard = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x19, 0x01, 0x29,
                      0x40, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40,
                      0x81, 0x00, 0x19, 0x01, 0x29, 0x40, 0x91, 0x00, 0xC0};

// Test names carry the case; the bytes would only clutter them.
void PrintTo(const DescriptorCase& c, std::ostream* out) {
    *out << c.name;
}

Bytes WithoutLast(Bytes bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

const std::vector<DescriptorCase> kCases = {
    {"Board", kBoard, Layout{65, 65, false}},
    // Report 1: 8 bytes in; report 2: 3 bytes in and 20 bits (3 bytes) out.
    {"NumberedReportsTakeTheLargest",
     {0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x85, 0x02,
      0x95, 0x03, 0x81, 0x02, 0x75, 0x04, 0x95, 0x05, 0x91, 0x02, 0xC0},
     Layout{9, 4, true}},
    // Bits of one report add up across items; 1 + 7 bits make one byte.
    {"BitsRoundUpToBytes",
     {0xA1, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0x75, 0x07, 0x81, 0x03, 0xC0},
     Layout{2, 0, false}},
    // Push keeps size 8 count 2; the item after Pop uses it again: 2 + 1 + 2 bytes.
    {"PushAndPopRestoreTheGlobals",
     {0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xA4, 0x95, 0x01, 0x81, 0x02, 0xB4, 0x81,
      0x02, 0xC0},
     Layout{6, 0, false}},
    // A 4-byte Report Count and a long item in between.
    {"FourByteDataAndLongItemsAreRead",
     {0xA1, 0x01, 0x75, 0x08, 0x97, 0x10, 0x00, 0x00, 0x00, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x91,
      0x02, 0xC0},
     Layout{0, 17, false}},
    {"FeatureOnlyCountsForNeither",
     {0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0xB1, 0x02, 0xC0},
     Layout{0, 0, false}},
    {"Empty", {}, std::nullopt},
    {"CollectionWithoutReports", {0xA1, 0x01, 0xC0}, std::nullopt},
    {"TruncatedInsideAnItem", WithoutLast(kBoard, 14), std::nullopt},
    {"TruncatedFourByteItem", {0xA1, 0x01, 0x97, 0x10, 0x00}, std::nullopt},
    {"TruncatedLongItem", {0xFE, 0x05, 0x10, 0x01}, std::nullopt},
    {"UnclosedCollection", WithoutLast(kBoard, 1), std::nullopt},
    {"EndCollectionFirst", {0xC0, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, std::nullopt},
    {"ReportIdZero",
     {0xA1, 0x01, 0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
     std::nullopt},
    {"ReportIdAboveAByte",
     {0xA1, 0x01, 0x86, 0x00, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0},
     std::nullopt},
    {"PopWithoutPush", {0xA1, 0x01, 0xB4, 0xC0}, std::nullopt},
    // 0xFFFFFFFF bits per field times 0xFFFFFFFF fields: far past what the kernel takes.
    {"HugeReport",
     {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0xC0},
     std::nullopt},
    // Each item is within the limit but together they pass it.
    {"ReportGrowsPastTheLimit",
     {0xA1, 0x01, 0x75, 0x08, 0x96, 0x00, 0x30, 0x81, 0x02, 0x81, 0x02, 0xC0},
     std::nullopt},
};

class ReportDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ReportDescriptorTest, GivesTheLayoutOrRejects) {
    const DescriptorCase& c = GetParam();
    const auto layout = device::ReportLayoutFromDescriptor(c.descriptor);
    ASSERT_EQ(layout.has_value(), c.expected.has_value());
    if (layout) {
        EXPECT_EQ(layout->lengths.inputReportByteLength, c.expected->input);
        EXPECT_EQ(layout->lengths.outputReportByteLength, c.expected->output);
        EXPECT_EQ(layout->numberedReports, c.expected->numbered);
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ReportDescriptorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(ReportDescriptorNesting, DeepPushesAndCollectionsAreRefusedNotFollowed) {
    Bytes pushes(100000, 0xA4);
    EXPECT_FALSE(device::ReportLayoutFromDescriptor(pushes).has_value());
    Bytes collections(100000, 0xA1);
    EXPECT_FALSE(device::ReportLayoutFromDescriptor(collections).has_value());
}

}  // namespace
