// The connection supervisor: every timer tick looks for the board and connects it.
#include "app/permission_notice_dlg.h"
#include "app/porvik_dlg.h"
#include "protocol/commands.h"
#include "protocol/hex_number.h"

namespace {

// "VID:0x%04X / PID:0x%04X"
std::u16string ConnectedStatus(int vid, int pid) {
    std::u16string text = u"VID:0x";
    protocol::AppendHex(text, static_cast<std::uint32_t>(vid), 4, /*upperCase=*/true);
    text += u" / PID:0x";
    protocol::AppendHex(text, static_cast<std::uint32_t>(pid), 4, /*upperCase=*/true);
    return text;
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
            } else {
                if (m_bConnected) {
                    // The failed Open has already closed the connection that was live.
                    ShowDisconnected();
                }
                ShowPermissionNotice(path);
            }
        }
    } else if (m_bConnected) {
        ShowDisconnected();
    }
    CDialogEx::OnTimer(nIDEvent);
}

void CPorvikDlg::ShowDisconnected() {
    m_adcTrend.StopRecording(u"ボードが外れたため記録を停止しました");
    m_strStatus = u"Non Connections";
    m_strDevicePath.clear();
    UpdateData(false);
    m_bConnected = 0;
}

void CPorvikDlg::ShowPermissionNotice(const std::u16string& path) {
    if (m_bPermissionNoticeShown) {
        return;
    }
    std::u16string notice = m_hidDevice.PermissionNotice(path);
    if (notice.empty()) {
        return;
    }
    // Set first: timer ticks go on while the notice is open.
    m_bPermissionNoticeShown = true;
    CPermissionNoticeDlg noticeDlg(std::move(notice));
    noticeDlg.DoModal();
}
