// The connection supervisor: every timer tick looks for the board and connects it.
#include <cstdio>

#include "app/porvik_dlg.h"
#include "protocol/commands.h"

namespace {

std::u16string ConnectedStatus(int vid, int pid) {
    char text[32];
    std::snprintf(text, sizeof text, "VID:0x%04X / PID:0x%04X", static_cast<unsigned>(vid),
                  static_cast<unsigned>(pid));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

void CPorvikDlg::OnTimer(std::uintptr_t nIDEvent) {
    std::u16string path;
    if (m_hidDevice.FindDevices(m_nVid, m_nPid, &path) != 0) {
        if (path != m_strDevicePath) {
            if (m_hidDevice.Open(path, this, &CPorvikDlg::OnReceiveCallback)) {
                m_strStatus = ConnectedStatus(m_nVid, m_nPid);
                m_strDevicePath = path;
                UpdateData(false);
                m_bConnected = 1;
                Send(protocol::kVersionCommand);
                Send(protocol::kGreetingCommand);
                ResetPanel();
            } else if (m_bConnected) {
                // The failed Open has already closed the connection that was live.
                ShowDisconnected();
            }
        }
    } else if (m_bConnected) {
        ShowDisconnected();
    }
    CDialogEx::OnTimer(nIDEvent);
}

void CPorvikDlg::ShowDisconnected() {
    m_strStatus = u"Non Connections";
    m_strDevicePath.clear();
    UpdateData(false);
    m_bConnected = 0;
}
