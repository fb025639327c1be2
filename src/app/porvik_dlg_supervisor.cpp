// The connection supervisor: every timer tick checks the link and, when a search is due, looks
// for the board and connects it.
#include <algorithm>

#include "app/board_choice.h"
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
            m_unresponsivePaths.push_back(m_strDevicePath);
        }
        CloseConnection();
        ShowDisconnected();
        m_searchSchedule.RequestSearch();
    } else if (m_searchSchedule.TakeDueSearch()) {
        m_searchSchedule.SearchEnded(/*openFailed=*/!SearchForBoard());
        ShowBoardMenu();
    }
    CDialogEx::OnTimer(nIDEvent);
}

bool CPorvikDlg::SearchForBoard() {
    auto boards = m_hidDevice.ListBoards(m_nVid, m_nPid, m_boards);
    if (!boards) {
        // Not a removal: a link still alive stays, and a later search tells.
        return true;
    }
    m_boards = std::move(*boards);
    const auto found = [&](const std::u16string& path) {
        return std::any_of(m_boards.begin(), m_boards.end(),
                           [&](const device::BoardListing& board) { return board.path == path; });
    };
    // A chosen board that has left is not preferred when it comes back.
    if (!found(m_strChosenPath)) {
        m_strChosenPath.clear();
    }
    // A board that has left the bus is tried again when it comes back.
    std::erase_if(m_unresponsivePaths, [&](const std::u16string& path) { return !found(path); });
    std::erase_if(m_unopenablePaths, [&](const std::u16string& path) { return !found(path); });
    // An unresponsive board is passed over, so that it does not hide a healthy one found after it.
    // So is a board that could not be opened, while the connected board is still found: trying
    // it again would drop that connection at each search.
    std::vector<std::u16string> passedOver = m_unresponsivePaths;
    if (m_bConnected && found(m_strDevicePath)) {
        passedOver.insert(passedOver.end(), m_unopenablePaths.begin(), m_unopenablePaths.end());
    }
    bool openFailed = false;
    for (const std::u16string& path : BoardsToTry(m_boards, m_strChosenPath, passedOver)) {
        if (path == m_strDevicePath) {
            return true;
        }
        switch (ConnectBoard(path)) {
            case ConnectOutcome::Connected:
                std::erase(m_unopenablePaths, path);
                return true;
            case ConnectOutcome::OpenFailed:
                openFailed = true;
                std::erase(m_unopenablePaths, path);  // kept once
                m_unopenablePaths.push_back(path);
                continue;
            case ConnectOutcome::GreetingRefused:
                continue;
        }
    }
    if (m_bConnected) {
        // Closed now, so that nothing the board sent late reaches the panel.
        CloseConnection();
        ShowDisconnected();
    }
    return !openFailed;
}

CPorvikDlg::ConnectOutcome CPorvikDlg::ConnectBoard(const std::u16string& path) {
    CloseConnection();
    if (!m_hidDevice.Open(path, this, &CPorvikDlg::OnReceiveCallback)) {
        if (m_bConnected) {
            // The connection that was live is closed.
            ShowDisconnected();
        }
        ShowPermissionNotice(path);
        return ConnectOutcome::OpenFailed;
    }
    Send(protocol::kVersionCommand);
    Send(protocol::kGreetingCommand);
    if (m_hidDevice.Health() != CHidDevice::LinkHealth::Alive) {
        // Never shown as connected, and not reopened while the search keeps finding it, since
        // every try would fail the same way.
        m_unresponsivePaths.push_back(path);
        CloseConnection();
        ShowDisconnected();
        return ConnectOutcome::GreetingRefused;
    }
    m_strStatus = ConnectedStatus(m_nVid, m_nPid);
    m_strDevicePath = path;
    UpdateData(false);
    m_bConnected = 1;
    ResetPanel();
    return ConnectOutcome::Connected;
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

void CPorvikDlg::ShowBoardMenu() {
    std::vector<afx::MenuItem> items = BoardMenuItems(m_boards, m_strDevicePath);
    m_boardMenuPaths.clear();
    for (std::size_t item = 0; item < items.size(); ++item) {
        m_boardMenuPaths.push_back(m_boards[item].path);
    }
    if (items == m_boardMenuItems) {
        return;
    }
    m_boardMenuItems = std::move(items);
    if (afx::CMenu* systemMenu = GetSystemMenu(false)) {
        systemMenu->SetSubmenu(kBoardMenuText, m_boardMenuItems);
    }
}

// Connected by the next tick's search, which tries the chosen board first.
void CPorvikDlg::ChooseBoard(std::size_t item) {
    m_strChosenPath = m_boardMenuPaths[item];
    // Chosen by hand: tried again even if it could not be opened before.
    std::erase(m_unopenablePaths, m_strChosenPath);
    m_searchSchedule.RequestSearch();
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
