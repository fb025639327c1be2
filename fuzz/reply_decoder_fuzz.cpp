// Bytes become UTF-16 units, two by two, so any unit can reach the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/reply_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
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
