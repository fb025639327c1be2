// Bytes become UTF-16 units, two by two, so any unit can reach the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/reply_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A heap block of exactly the text's length: a read one unit past the end is caught, where
    // a std::u16string would hand the decoder its terminator instead.
    const std::size_t length = size / 2;
    const auto units = std::make_unique_for_overwrite<char16_t[]>(length);
    for (std::size_t i = 0; i < length; ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    const std::u16string_view text(units.get(), length);
    protocol::BoardStateRecord state;
    const protocol::BoardStateRecord before = state;
    const protocol::ReplyForm form = protocol::DecodeReply(text, state);
    if (form == protocol::ReplyForm::None && !(state == before))
        std::abort();

    const std::u16string shown = protocol::FormatAdcValue(state.m_nAdcValue);
    if (shown.size() < 6 || shown.size() > 10 || shown.compare(0, 2, u"0x") != 0)
        std::abort();
    return 0;
}
