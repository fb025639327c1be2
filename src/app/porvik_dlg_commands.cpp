// The handlers that send commands to the board: buttons, pin controls and the ADC channel list.
#include "app/porvik_dlg.h"
#include "panel/adc_channel.h"
#include "panel/control_ids.h"
#include "panel/pin_controls.h"
#include "protocol/board_pins.h"
#include "protocol/commands.h"

void CPorvikDlg::OnBnClickedBootloader() {
    Send(protocol::kBootCommand);
}

void CPorvikDlg::OnBnClickedPortIn() {
    Send(protocol::kPortInCommand);
}

void CPorvikDlg::OnBnClickedAdcIn() {
    Send(protocol::AdcReadCommand(m_nAdcActive));
}

// Sets the mode that ReleaseForSwitch tests: 1 for the ports, 2 for the ADC. While it is nonzero,
// switching boards first sends the end command through OnBnClickedContEnd, which puts it back to
// 0.
void CPorvikDlg::OnBnClickedContPort() {
    Send(protocol::kContinuousPortCommand);
    m_nContinuous = 1;
}

void CPorvikDlg::OnBnClickedContAdc() {
    Send(protocol::ContinuousAdcCommand(m_nAdcActive));
    m_nContinuous = 2;
}

void CPorvikDlg::OnBnClickedContEnd() {
    Send(protocol::kContinuousEndCommand);
    m_nContinuous = 0;
}

void CPorvikDlg::OnBnClickedDirection(unsigned nID) {
    panel::ApplyDirectionRule(*this, static_cast<int>(nID));
}

void CPorvikDlg::OnBnClickedPortSetup() {
    const protocol::PortSetup bytes = panel::ReadPortSetup(*this);
    Send(protocol::PortSetupCommand(bytes.portBDirections, bytes.portBPullUps,
                                    bytes.portCDirections));
}

void CPorvikDlg::OnBnClickedPortOut() {
    const protocol::PortLevels bytes = panel::ReadPortLevels(*this);
    Send(protocol::PortOutputCommand(bytes.portBLevels, bytes.portCLevels));
}

void CPorvikDlg::OnCbnCloseupAdcChannel() {
    UpdateData(true);
    // m_nAdcActive still holds the old channel here, so its pins are handled before the next
    // assignment overwrites it. Going from 2 to 3 calls SwitchChannelPins with 2 and true, then
    // with 3 and false. Channel 0 skips both calls and leaves the two ADC buttons disabled.
    if (m_nAdcActive > 0) {
        panel::SwitchChannelPins(*this, m_nAdcActive, true);
    }
    m_nAdcActive = m_nAdcChannel;
    m_adcTrend.SetChannel(std::u16string(protocol::AnalogChannelName(m_nAdcActive)));
    if (m_nAdcActive > 0) {
        panel::SwitchChannelPins(*this, m_nAdcActive, false);
    }
    EnableDlgItem(IDC_ADC_IN, m_nAdcActive > 0);
    EnableDlgItem(IDC_CONT_ADC, m_nAdcActive > 0);
    // ReadPortSetup works from this dialog, so it runs after both pin switches; the board then
    // gets the port setup before the channel select.
    OnBnClickedPortSetup();
    Send(protocol::AdcSelectCommand(m_nAdcActive));
}
