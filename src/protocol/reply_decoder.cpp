/*
 * Sorts a reply by its fixed characters and copies the numbers at that form's fixed positions into
 * the caller's record. The record gathers values over several replies, since each form writes only
 * its own members.
 */
#include "protocol/reply_decoder.h"

#include "text/hex_number.h"

namespace protocol {
namespace {

using text::ReadHexNumberAt;

bool HasCharAt(std::u16string_view text, std::size_t position, char16_t c) {
    return position < text.size() && text[position] == c;
}

// substr shortens the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

ReplyForm DecodeReply(std::u16string_view text, BoardStateRecord& state) {
    // The second letter at position 23 means that a text under 24 characters is never taken for a
    // port-state reply.
    if (HasCharAt(text, 0, u'b') && HasCharAt(text, 23, u'c')) {
        state.m_nPortBLevels = ReadHexNumberAt(text, 4);
        state.m_nPortBDirections = ReadHexNumberAt(text, 9);
        state.m_nPortBThird = ReadHexNumberAt(text, 14);
        state.m_nPortBFourth = ReadHexNumberAt(text, 19);
        state.m_nPortCLevels = ReadHexNumberAt(text, 27);
        state.m_nPortCDirections = ReadHexNumberAt(text, 32);
        state.m_nPortCThird = ReadHexNumberAt(text, 37);
        return ReplyForm::PortState;
    }
    if (StartsWith(text, u"adc")) {
        state.m_nAdcValue = ReadHexNumberAt(text, 6);
        state.m_nAdcSecond = ReadHexNumberAt(text, 16);
        return ReplyForm::Adc;
    }
    // Directions and pull-ups are not part of this form and keep their values from the last
    // port-state reply.
    if (StartsWith(text, u"inp")) {
        state.m_nAdcValue = ReadHexNumberAt(text, 8);
        state.m_nPortBLevels = ReadHexNumberAt(text, 18);
        state.m_nPortCLevels = ReadHexNumberAt(text, 26);
        return ReplyForm::Input;
    }
    return ReplyForm::None;
}

std::u16string FormatAdcValue(std::int32_t value) {
    std::u16string shown = u"0x";
    text::AppendHex(shown, static_cast<std::uint32_t>(value), 4, /*upperCase=*/true);
    return shown;
}

}  // namespace protocol
