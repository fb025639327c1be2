// What the board sends: the log and the decoded replies. Runs on the device's reader thread, so
// every control change is handed over to the UI thread.
#include "app/porvik_dlg.h"
#include "panel/control_ids.h"
#include "panel/pin_controls.h"
#include "protocol/reply_decoder.h"

void CPorvikDlg::OnReceiveCallback(void* user, const char16_t* text) {
    static_cast<CPorvikDlg*>(user)->OnReceive(text);
}

void CPorvikDlg::OnReceive(const char16_t* text) {
    const std::u16string_view received(text);
    // The hide flag affects the log alone: hidden continuous input is still decoded below and
    // still reaches the trend and the panel.
    if (m_bShowContinuous.load() != 0 || !panel::IsContinuousInputText(received)) {
        PostDlgItemText(IDC_LOG, m_receiveLog.Append(received));
    }
    // Decoding comes first because it updates m_boardState, which the trend and the panel updates
    // below read.
    const protocol::ReplyForm form = protocol::DecodeReply(received, m_boardState);
    m_adcTrend.TakeSample(form, m_boardState);
    switch (form) {
        case protocol::ReplyForm::PortState:
            ShowPinLevels(m_boardState.m_nPortBLevels, m_boardState.m_nPortCLevels);
            break;
        case protocol::ReplyForm::Adc:
            ShowAdcValue();
            break;
        case protocol::ReplyForm::Input:
            ShowPinLevels(m_boardState.m_nPortBLevels, m_boardState.m_nPortCLevels);
            ShowAdcValue();
            break;
        case protocol::ReplyForm::None:
            break;
    }
}

void CPorvikDlg::ShowPinLevels(std::int32_t portBLevels, std::int32_t portCLevels) {
    // The directions come from m_boardState rather than the parameters, so a change of direction
    // alone also counts as new and is posted.
    const std::array<std::int32_t, 4> levels = {
        m_boardState.m_nPortBDirections, m_boardState.m_nPortCDirections, portBLevels, portCLevels};
    // Read before posting: if the generation moves on in between, the stored number is already
    // stale and the next report is posted instead of being skipped. For example, equal levels are
    // skipped while it stays at 7 and posted again once it reads 8.
    const std::uint64_t generation = PostedChangesGeneration();
    if (levels == m_handedOver.levels && generation == m_handedOver.levelsGeneration) {
        return;  // the same levels are still on their way to the panel
    }
    PostCheckDlgButtons(
        panel::ReportedLevelChecks(levels[0], levels[1], levels[2], levels[3]).Checks());
    m_handedOver.levels = levels;
    m_handedOver.levelsGeneration = generation;
}

void CPorvikDlg::ShowAdcValue() {
    const std::uint64_t generation = PostedChangesGeneration();
    // An unchanged value is posted again once the generation differs, just as for the levels.
    if (m_boardState.m_nAdcValue == m_handedOver.adcValue &&
        generation == m_handedOver.adcGeneration) {
        return;
    }
    PostDlgItemText(IDC_ADC_VALUE, protocol::FormatAdcValue(m_boardState.m_nAdcValue));
    m_handedOver.adcValue = m_boardState.m_nAdcValue;
    m_handedOver.adcGeneration = generation;
}

void CPorvikDlg::OnBnClickedContHide() {
    // OnReceive sees the new value from its next text onwards. The caption names what the next
    // click does, so it offers hiding while continuous input is shown.
    const int show = m_bShowContinuous.load() == 0 ? 1 : 0;
    m_bShowContinuous.store(show);
    SetDlgItemText(IDC_CONT_HIDE, show ? u"連続非表示" : u"連続表示");
}
