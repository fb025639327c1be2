// Decoding what SetupAPI hands the HID search, on crafted buffers.
#include "platform/win32/setupapi_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The bytes of `units` as a little-endian UTF-16 buffer, with `extraBytes` more of 0x41 after.
std::vector<std::uint8_t> Bytes(std::u16string_view units, std::size_t extraBytes = 0) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : units) {
        // Low byte first: U+00E9 becomes E9 00, and U+1F600, which takes two units, becomes 3D D8
        // 00 DE.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // An odd number of extra bytes leaves half a unit at the end, which the decoders must drop.
    bytes.insert(bytes.end(), extraBytes, 0x41);
    return bytes;
}

// Without a value in `ids` the buffer is expected to be refused, which differs from an empty
// string.
struct HardwareIdCase {
    const char* name;
    std::vector<std::uint8_t> value;
    std::optional<std::u16string> ids;
};

TEST(HardwareIdsFromProperty, KeepsEveryWholeUnitOfTheMultiString) {
    // Less than one whole unit gives nothing; otherwise the terminators are kept as part of the
    // result. In the odd case 9 bytes go in and 4 units come out. The literals need their s
    // suffix, since without it the text would end at its first embedded zero.
    const HardwareIdCase cases[] = {
        {"empty", {}, std::nullopt},
        {"one byte", {0x48}, std::nullopt},
        {"several ids", Bytes(u"HID\\VID_04D8&PID_003F\0HID\\VID_04D8\0\0"s),
         u"HID\\VID_04D8&PID_003F\0HID\\VID_04D8\0\0"s},
        {"unterminated", Bytes(u"HID\\VID_04D8"), u"HID\\VID_04D8"},
        {"odd byte count", Bytes(u"HID\0"s, 1), u"HID\0"s},
        {"only a terminator", Bytes(u"\0"s), u"\0"s},
        {"past the basic plane", Bytes(u"ID\u00e9\U0001F600\0"s), u"ID\u00e9\U0001F600\0"s},
    };
    // EXPECT and not ASSERT, so that one failing case does not hide those after it; the name tells
    // which one failed.
    for (const HardwareIdCase& c : cases) {
        EXPECT_EQ(win32::HardwareIdsFromProperty(c.value), c.ids) << c.name;
    }
}

// No value in `ids` means that the first hardware id does not yield both a vendor and a product
// id.
struct IdsCase {
    const char* name;
    std::u16string hardwareIds;
    std::optional<device::HidIds> ids;
};

TEST(IdsFromHardwareIds, ReadsTheIdsOfTheFirstHardwareIdInEitherCase) {
    const device::HidIds board = {0x04D8, 0x003F};
    // The first string alone decides: 1234/5678 wins over the board's ids behind it, and
    // HID_DEVICE in front gives nothing although the next string has ids. An id needs four digits,
    // so 4D8 is not read as 04D8.
    const IdsCase cases[] = {
        {"ids in capitals", u"HID\\VID_04D8&PID_003F\0"s, board},
        {"ids in lower case", u"HID\\vid_04d8&pid_003f\0"s, board},
        {"text after the ids", u"HID\\VID_04D8&PID_003F&REV_0001&Col01\0HID\\VID_04D8\0"s, board},
        {"other ids first, the board's in a later string",
         u"HID\\VID_1234&PID_5678\0HID\\VID_04D8&PID_003F\0"s, device::HidIds{0x1234, 0x5678}},
        {"ids in a later string only", u"HID_DEVICE\0HID\\VID_04D8&PID_003F\0"s, std::nullopt},
        {"fewer than four digits", u"HID\\VID_4D8&PID_3F\0"s, std::nullopt},
        // U+0130 (capital I with dot) lower-cases to 'i' in full Unicode, but not here.
        {"a letter outside ASCII", u"HID\\V\u0130D_04D8&PID_003F"s, std::nullopt},
        {"after a letter outside ASCII", u"\u00C9VID_04D8&PID_003F"s, board},
        {"a vendor id without a product id", u"HID\\VID_04D8&UP:FF00_U:0001\0"s, std::nullopt},
        {"empty", u""s, std::nullopt},
    };
    for (const IdsCase& c : cases) {
        EXPECT_EQ(win32::IdsFromHardwareIds(c.hardwareIds), c.ids) << c.name;
    }
}

// An interface detail record as SetupAPI fills it: a four-byte size field, then the path.
std::vector<std::uint8_t> DetailRecord(std::u16string_view path, std::size_t extraBytes = 0) {
    // The field holds 8 however long the path is, so a decoder cannot take the path's end from it
    // and has to use the terminator or the size of the buffer.
    std::vector<std::uint8_t> record = {8, 0, 0, 0};
    const std::vector<std::uint8_t> pathBytes = Bytes(path, extraBytes);
    record.insert(record.end(), pathBytes.begin(), pathBytes.end());
    return record;
}

// No value in `path` means that the record has nothing after its size field; an empty string means
// that something follows, but no character of a path.
struct DetailCase {
    const char* name;
    std::vector<std::uint8_t> record;
    std::optional<std::u16string> path;
};

TEST(DevicePathFromDetailRecord, ReadsThePathUpToItsTerminatorOrTheRecordsEnd) {
    // Four bytes give nothing, while a fifth gives an empty path, because half a unit is dropped.
    // In the odd case the record has 4 + 18 + 1 = 23 bytes, and the last one is ignored. Text
    // after the first terminator, such as "junk", is not part of the path.
    const DetailCase cases[] = {
        {"empty", {}, std::nullopt},
        {"size field only", {8, 0, 0, 0}, std::nullopt},
        {"terminated", DetailRecord(u"\\\\?\\hid#vid_04d8&pid_003f#1\0"s),
         u"\\\\?\\hid#vid_04d8&pid_003f#1"},
        {"padding after the terminator", DetailRecord(u"\\\\?\\hid#a\0junk"s), u"\\\\?\\hid#a"},
        {"unterminated", DetailRecord(u"\\\\?\\hid#b"), u"\\\\?\\hid#b"},
        {"odd byte count", DetailRecord(u"\\\\?\\hid#c", 1), u"\\\\?\\hid#c"},
        {"empty path", DetailRecord(u"\0"s), u""},
        {"one byte of path", {8, 0, 0, 0, 0x5C}, u""},
    };
    for (const DetailCase& c : cases) {
        EXPECT_EQ(win32::DevicePathFromDetailRecord(c.record), c.path) << c.name;
    }
}

}  // namespace
