// The connection supervisor: every timer tick checks the link and, when a search is due, looks
// for the board and connects it.
#include "app/permission_notice_dlg.h"
#include "app/porvik_dlg.h"
#include "panel/control_ids.h"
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
    const CHidDevice::LinkHealth health = m_hidDevice.Health();
    if (m_bConnected && health != CHidDevice::LinkHealth::Alive) {
        // The search may still return the same path (a reset, a resume), but the link is dead.
        if (health == CHidDevice::LinkHealth::Unresponsive) {
            m_strUnresponsivePath = m_strDevicePath;
        }
        CloseConnection();
        ShowDisconnected();
        m_searchSchedule.RequestSearch();
    } else if (m_searchSchedule.TakeDueSearch(SearchSchedule::Clock::now())) {
        SearchForBoard();
    }
    CDialogEx::OnTimer(nIDEvent);
}

void CPorvikDlg::SearchForBoard() {
    std::u16string path;
    const bool found = m_hidDevice.FindDevices(m_nVid, m_nPid, &path) != 0;
    if (path != m_strUnresponsivePath) {
        m_strUnresponsivePath.clear();  // it left the bus, or another board comes first
    }
    if (!found) {
        if (m_bConnected) {
            ShowDisconnected();
        }
        return;
    }
    const bool foundUnresponsive = !m_strUnresponsivePath.empty();
    if (path == m_strDevicePath || foundUnresponsive) {
        return;
    }
    CloseConnection();
    if (m_hidDevice.Open(path, this, &CPorvikDlg::OnReceiveCallback)) {
        Send(protocol::kVersionCommand);
        Send(protocol::kGreetingCommand);
        if (m_hidDevice.Health() != CHidDevice::LinkHealth::Alive) {
            // Opened but refused its greeting: never shown as connected, and not reopened while
            // the search keeps finding it, since every try would fail the same way.
            m_strUnresponsivePath = path;
            CloseConnection();
            ShowDisconnected();
            return;
        }
        m_strStatus = ConnectedStatus(m_nVid, m_nPid);
        m_strDevicePath = path;
        UpdateData(false);
        m_bConnected = 1;
        ResetPanel();
    } else {
        // Retried on the next tick, as long as the board stays found and cannot be opened.
        m_searchSchedule.RequestSearch();
        if (m_bConnected) {
            // The connection that was live is closed.
            ShowDisconnected();
        }
        ShowPermissionNotice(path);
    }
}

// Closed here rather than inside Open, so that what the old reader handed over and the UI
// thread has not yet shown is dropped before the new reader starts: it belongs to the old board.
void CPorvikDlg::CloseConnection() {
    m_hidDevice.Close();
    // The log is the program's, not the board's: its lines go on across connections.
    DropPendingControlChanges({IDC_LOG});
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
