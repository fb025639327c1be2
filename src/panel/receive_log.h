#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace panel {

// The last received texts: a fixed ring of 1000 slots of at most 64 units each, and the window
// of at most the five latest that the log box shows.
class ReceiveLog {
  public:
    static constexpr int kSlots = 1000;
    static constexpr int kSlotUnits = 65;
    static constexpr int kShown = 5;

    // Stores the text (cut to 64 units) and returns the shown texts joined by "\r\n".
    const std::u16string& Append(std::u16string_view text);
    const std::u16string& Shown() const { return m_strLog; }

  private:
    char16_t m_szLogRing[kSlots][kSlotUnits] = {};
    std::uint8_t m_slotUnits[kSlots] = {};  // each slot's length, without its terminator
    int m_nLogWrite = 0;
    int m_nLogFirst = 0;
    std::u16string m_strLog;
};

// Input replies, which the hide button can keep out of the log.
bool IsContinuousInputText(std::u16string_view text);

}  // namespace panel
