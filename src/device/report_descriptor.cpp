/*
 * Walks a HID report descriptor item by item and adds up the bits that each report ID declares for
 * input, output and feature reports. Global items set the state from which later main items take
 * their size, and push and pop save and restore it. A malformed item or an exceeded limit ends the
 * walk without a layout. At the end the totals become the longest input and output report lengths.
 */
#include "device/report_descriptor.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace device {

namespace {

// The kernel's limit on one report (HID_MAX_BUFFER_SIZE), in bits.
constexpr std::uint64_t kMaxReportBits = 16384 * 8;
// Deeper nesting than any real device uses; it bounds what a hostile descriptor can make us keep.
constexpr std::size_t kMaxNesting = 64;
constexpr std::uint8_t kLongItemPrefix = 0xFE;

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1 };
enum MainTag : std::uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC
};
enum GlobalTag : std::uint8_t {
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB
};

// These values last from one main item to the next until a global item replaces them, so one
// Report Size can serve several fields.
struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

// Bits declared so far for one report ID: input, output, feature.
using ReportBits = std::array<std::uint64_t, 3>;

// Starts at the last byte, so 34 12 gives 0x1234; an item without data gives 0.
std::uint32_t LittleEndianValue(std::span<const std::uint8_t> data) {
    std::uint32_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;) {
        value = (value << 8) | data[i];
    }
    return value;
}

// Rounds up to whole bytes and adds the ID byte: 12 bits give 2 + 1 = 3. Zero bits give 0, so an
// undeclared kind of report does not look like one holding only an ID.
int BytesWithReportId(std::uint64_t bits) {
    return bits == 0 ? 0 : static_cast<int>((bits + 7) / 8) + 1;
}

}  // namespace

std::optional<ReportLayout> ReportLayoutFromDescriptor(std::span<const std::uint8_t> descriptor) {
    GlobalState global;
    std::vector<GlobalState> pushed;
    std::size_t openCollections = 0;
    std::map<std::uint32_t, ReportBits> reports;
    bool anyReport = false;

    std::size_t at = 0;
    while (at < descriptor.size()) {
        const std::uint8_t prefix = descriptor[at];
        if (prefix == kLongItemPrefix) {
            // Long items: size byte, tag byte, data; no defined long item changes report layout.
            if (descriptor.size() - at < 3 || descriptor.size() - at - 3 < descriptor[at + 1]) {
                return std::nullopt;
            }
            // Three header bytes plus the data: a size byte of 2 moves on by 5.
            at += 3 + descriptor[at + 1];
            continue;
        }
        // The low two bits code the data sizes 0, 1, 2 and 4. The prefix 0x75 thus has one data
        // byte, type 1 (global) and tag 7 (Report Size).
        const std::size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // `at` is below the size here, so the subtraction cannot wrap.
        if (descriptor.size() - at - 1 < dataSize) {
            return std::nullopt;
        }
        const std::uint32_t value = LittleEndianValue(descriptor.subspan(at + 1, dataSize));
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 3);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        at += 1 + dataSize;

        // Items of the other types fall through both branches; `at` has already moved past them.
        if (type == kGlobal) {
            switch (tag) {
                case kReportSize:
                    global.reportSize = value;
                    break;
                case kReportCount:
                    global.reportCount = value;
                    break;
                case kReportId:
                    // Zero is kept to mean that no Report ID was given, which the numbering test
                    // at the end relies on.
                    if (value == 0 || value > 0xFF) {
                        return std::nullopt;
                    }
                    global.reportId = value;
                    break;
                case kPush:
                    if (pushed.size() == kMaxNesting) {
                        return std::nullopt;
                    }
                    pushed.push_back(global);
                    break;
                case kPop:
                    if (pushed.empty()) {
                        return std::nullopt;
                    }
                    // Brings back the report ID as well as size and count.
                    global = pushed.back();
                    pushed.pop_back();
                    break;
                default:
                    break;
            }
        } else if (type == kMain) {
            switch (tag) {
                case kInput:
                case kOutput:
                case kFeature: {
                    // Widened to 64 bits first, since the product of two 32-bit values can exceed
                    // 32 bits. Size 8 and count 6 add 48 bits.
                    const std::uint64_t itemBits =
                        std::uint64_t{global.reportSize} * global.reportCount;
                    // An ID met for the first time starts with three zero totals.
                    std::uint64_t& bits = reports[global.reportId][tag == kInput    ? 0
                                                                   : tag == kOutput ? 1
                                                                                    : 2];
                    // The limit applies to the running total of one ID and kind, so several small
                    // items cannot pass it together; it also keeps the byte count within an int.
                    if (itemBits > kMaxReportBits || bits + itemBits > kMaxReportBits) {
                        return std::nullopt;
                    }
                    bits += itemBits;
                    anyReport = true;
                    break;
                }
                case kCollection:
                    if (openCollections == kMaxNesting) {
                        return std::nullopt;
                    }
                    ++openCollections;
                    break;
                case kEndCollection:
                    if (openCollections == 0) {
                        return std::nullopt;
                    }
                    --openCollections;
                    break;
                default:
                    break;
            }
        }
    }
    // A report seen means `reports` is not empty, which `rbegin` below needs; the map is ordered,
    // so that entry has the highest ID.
    if (!anyReport || openCollections != 0) {
        return std::nullopt;
    }

    ReportLayout layout;
    // As for the kernel, one Report ID anywhere makes the reports numbered.
    layout.numberedReports = reports.rbegin()->first != 0;
    // The longest report decides each length: inputs of 64 bits under ID 1 and 16 under ID 2 give
    // max(9, 3) = 9. Feature totals are held to the limit but set no length.
    for (const auto& [id, bits] : reports) {
        layout.lengths.inputReportByteLength =
            std::max(layout.lengths.inputReportByteLength, BytesWithReportId(bits[0]));
        layout.lengths.outputReportByteLength =
            std::max(layout.lengths.outputReportByteLength, BytesWithReportId(bits[1]));
    }
    return layout;
}

}  // namespace device
