// A whole input report as the board might send it: framed into a text, then decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "device/report_framing.h"
#include "protocol/reply_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = device::InputReportText(std::span(data, size));
    if (size > 0 && text.size() >= size)
        std::abort();
    if (text.find('\0') != std::string_view::npos)
        std::abort();

    protocol::BoardStateRecord state;
    protocol::DecodeReply(std::u16string(text.begin(), text.end()), state);
    return 0;
}
