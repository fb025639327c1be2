// What the dialog shows of the connection that its supervisor keeps: the status line, the board
// menu, the panel of a board just connected, and why a board could not be opened.
#include <chrono>
#include <thread>

#include "app/permission_notice_dlg.h"
#include "app/porvik_dlg.h"
#include "panel/control_ids.h"
#include "text/hex_number.h"

namespace {

// "VID:0x%04X / PID:0x%04X"
std::u16string ConnectedStatus(int vid, int pid) {
    std::u16string status = u"VID:0x";
    text::AppendHex(status, static_cast<std::uint32_t>(vid), 4, /*upperCase=*/true);
    status += u" / PID:0x";
    text::AppendHex(status, static_cast<std::uint32_t>(pid), 4, /*upperCase=*/true);
    return status;
}

std::u16string_view ReasonText(device::OpenFailure reason) {
    switch (reason) {
        case device::OpenFailure::NotPermitted:
            return u"開く権限がありません";
        case device::OpenFailure::HeldByOther:
            return u"他のプログラムが使用中です";
        case device::OpenFailure::Gone:
            return u"ボードが外れました";
        case device::OpenFailure::Other:
            break;
    }
    return u"開けませんでした";
}

}  // namespace

std::u16string CPorvikDlg::DevicePath() const {
    const device::PresentBoard* board = m_supervisor.ConnectedBoard();
    return board != nullptr ? board->listing.path : std::u16string();
}

void CPorvikDlg::ShowConnected() {
    m_strStatus = ConnectedStatus(m_nVid, m_nPid);
    UpdateData(false);
    ResetPanel();
}

void CPorvikDlg::ShowDisconnected() {
    m_dlgTrend.StopRecording(u"ボードが外れたため記録を停止しました");
    m_strStatus = u"Non Connections";
    UpdateData(false);
}

void CPorvikDlg::ReleaseForSwitch() {
    if (m_nContinuous != 0) {
        OnBnClickedContEnd();
        // Gives the board time to take "T" before its connection closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_dlgTrend.StopRecording(u"ボードを切り替えたため記録を停止しました");
}

// The log is the program's, not the board's: its lines go on across connections.
void CPorvikDlg::LinkClosed() {
    DropPendingControlChanges({IDC_LOG});
}

void CPorvikDlg::ShowOpenFailure(const device::PresentBoard& board, const device::OpenError& error,
                                 bool chosen) {
    if (chosen) {
        // The connected board, if any, stays as it was: only the status line says why.
        m_strStatus = std::u16string(BoardName(board.listing)) + u" を開けません: ";
        m_strStatus += ReasonText(error.reason);
        if (!error.systemMessage.empty()) {
            m_strStatus += u" (" + error.systemMessage + u")";
        }
        UpdateData(false);
    }
    if (error.reason != device::OpenFailure::NotPermitted || error.remedy.empty() ||
        m_bPermissionNoticeShown) {
        return;
    }
    // Set first: timer ticks go on while the notice is open.
    m_bPermissionNoticeShown = true;
    CPermissionNoticeDlg noticeDlg(error.remedy);
    noticeDlg.DoModal();
}

void CPorvikDlg::ShowBoards() {
    m_boardMenuCommands.Follow(m_supervisor.Boards());
    std::vector<afx::MenuItem> items =
        BoardMenuItems(m_supervisor.Boards(), m_supervisor.ConnectedBoard(), m_boardMenuCommands);
    if (items == m_boardMenuItems) {
        return;
    }
    m_boardMenuItems = std::move(items);
    if (afx::CMenu* systemMenu = GetSystemMenu(false)) {
        systemMenu->SetSubmenu(kBoardMenuText, m_boardMenuItems);
    }
}
