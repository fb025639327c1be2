#include "panel/receive_log.h"

#include <algorithm>

namespace panel {

const std::u16string& ReceiveLog::Append(std::u16string_view text) {
    char16_t* slot = m_szLogRing[m_nLogWrite];
    const std::u16string_view content = text.substr(0, text.find(u'\0'));
    const std::size_t stored = std::min<std::size_t>(content.size(), kSlotUnits - 1);
    std::char_traits<char16_t>::copy(slot, content.data(), stored);
    slot[stored] = u'\0';
    slot[kSlotUnits - 1] = u'\0';
    m_slotUnits[m_nLogWrite] = static_cast<std::uint8_t>(stored);

    // The shown text changes by its oldest line and its newest only: it is not joined afresh for
    // each of a stream's texts.
    const int shownBefore = (m_nLogWrite - m_nLogFirst + kSlots) % kSlots;
    m_nLogWrite = (m_nLogWrite + 1) % kSlots;
    if (shownBefore == kShown) {
        m_strLog.erase(0, m_slotUnits[m_nLogFirst] + 2u);  // the line and the break after it
        m_nLogFirst = (m_nLogFirst + 1) % kSlots;
    }
    if (shownBefore > 0) {
        m_strLog += u"\r\n";
    }
    m_strLog.append(slot, stored);
    return m_strLog;
}

bool IsContinuousInputText(std::u16string_view text) {
    return text.starts_with(u"inp");
}

}  // namespace panel
