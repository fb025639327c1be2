// A whole input report as the board might send it: framed into a text, then decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "device/report_framing.h"
#include "protocol/reply_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = device::InputReportText(std::span(data, size));
    if (size > 0 && text.size() >= size)
        std::abort();
    if (text.find('\0') != std::string_view::npos)
        std::abort();

    // The decoder reads a heap block of exactly the text's length, so an over-read is caught.
    const auto units = std::make_unique_for_overwrite<char16_t[]>(text.size());
    std::copy(text.begin(), text.end(), units.get());
    protocol::BoardStateRecord state;
    protocol::DecodeReply(std::u16string_view(units.get(), text.size()), state);
    return 0;
}
