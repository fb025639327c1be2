#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/board_state.h"

namespace protocol {

enum class ReplyForm { None, PortState, Adc, Input };

// Recognises the reply form by its fixed characters (port-state, then ADC, then input reply),
// reads that form's numbers into `state` and returns the form; other texts leave `state` alone.
// A number whose position lies at or past the end of the text reads as 0.
ReplyForm DecodeReply(std::u16string_view text, BoardStateRecord& state);

// The ADC display: "0x%04X" of the value as an unsigned 32-bit number.
std::u16string FormatAdcValue(std::int32_t value);

}  // namespace protocol
