#include "panel/receive_log.h"

#include <algorithm>

namespace panel {

const std::u16string& ReceiveLog::Append(std::u16string_view text) {
    char16_t* slot = m_szLogRing[m_nLogWrite];
    const std::u16string_view content = text.substr(0, text.find(u'\0'));
    const std::size_t stored = std::min<std::size_t>(content.size(), kSlotUnits - 1);
    std::copy_n(content.begin(), stored, slot);
    slot[stored] = u'\0';
    slot[kSlotUnits - 1] = u'\0';

    m_nLogWrite = (m_nLogWrite + 1) % kSlots;
    const int shown =
        m_nLogWrite > m_nLogFirst ? m_nLogWrite - m_nLogFirst : m_nLogWrite - m_nLogFirst + kSlots;
    if (shown > kShown) {
        m_nLogFirst = (m_nLogFirst + 1) % kSlots;
    }

    m_strLog.clear();
    for (int index = m_nLogFirst; index != m_nLogWrite;) {
        m_strLog += m_szLogRing[index];
        index = (index + 1) % kSlots;
        if (index != m_nLogWrite) {
            m_strLog += u"\r\n";
        }
    }
    return m_strLog;
}

bool IsContinuousInputText(std::u16string_view text) {
    return text.starts_with(u"inp");
}

}  // namespace panel
