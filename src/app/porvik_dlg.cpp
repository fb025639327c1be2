/*
 * Runs the main window: it routes system-menu commands, paints the minimized icon and drives the
 * board connection from a timer. OnInitDialog starts the supervisor, and each timer message then
 * gives it a tick in which it may search, connect or notice a lost link. Closing the window and
 * ending the session share one routine, which stops the searching first and ends continuous input
 * while the link is still open. Closing the link has to come after that.
 */
#include "app/porvik_dlg.h"

#include <chrono>
#include <thread>

#include "../../res/resource.h"
#include "afx/data_exchange.h"
#include "app/about_dlg.h"
#include "panel/control_ids.h"
#include "panel/control_table.h"
#include "panel/pin_controls.h"

namespace w = afx::win;

namespace {

constexpr std::uintptr_t kSupervisorTimer = 1;

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CPorvikDlg, afx::CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_ENDSESSION()
    ON_CONTROL_RANGE(w::kBnClicked, IDC_TRISB4, IDC_TRISB7, OnBnClickedDirection)
    ON_CONTROL_RANGE(w::kBnClicked, IDC_TRISC0, IDC_TRISC7, OnBnClickedDirection)
    ON_BN_CLICKED(IDC_PORT_SETUP, OnBnClickedPortSetup)
    ON_BN_CLICKED(IDC_PORT_OUT, OnBnClickedPortOut)
    ON_BN_CLICKED(IDC_PORT_IN, OnBnClickedPortIn)
    ON_BN_CLICKED(w::kIdOk, OnBnClickedBootloader)
    ON_CBN_CLOSEUP(IDC_ADC_CHANNEL, OnCbnCloseupAdcChannel)
    ON_BN_CLICKED(IDC_ADC_IN, OnBnClickedAdcIn)
    ON_BN_CLICKED(IDC_CONT_PORT, OnBnClickedContPort)
    ON_BN_CLICKED(IDC_CONT_ADC, OnBnClickedContAdc)
    ON_BN_CLICKED(IDC_CONT_END, OnBnClickedContEnd)
    ON_BN_CLICKED(IDC_CONT_HIDE, OnBnClickedContHide)
END_MESSAGE_MAP()
// clang-format on

CPorvikDlg::CPorvikDlg(afx::CDialog* /*pParent*/, SearchSchedule::Now now)
    : CDialogEx(panel::MainDialogSpec()),
      m_hIcon(afx::GetUiPort().LoadIconResource(IDR_MAINFRAME)),
      m_hSmallIcon(afx::GetUiPort().LoadSmallIconResource(IDR_MAINFRAME)),
      m_supervisor(*this, this, &CPorvikDlg::OnReceiveCallback, m_nVid, m_nPid, std::move(now)) {}

CPorvikDlg::~CPorvikDlg() {
    // The reader thread writes the log ring and the board state: stop it before they go.
    m_supervisor.Close();
}

void CPorvikDlg::DoDataExchange(afx::CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    afx::DDX_Text(pDX, IDC_STATUS, m_strStatus);
    afx::DDX_Control(pDX, IDC_ADC_CHANNEL, m_wndAdcChannel);
    afx::DDX_CBIndex(pDX, IDC_ADC_CHANNEL, m_nAdcChannel);
}

bool CPorvikDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    // Passing false asks for the window's own copy of the system menu, which can be changed; true
    // would put the standard menu back.
    if (afx::CMenu* systemMenu = GetSystemMenu(false)) {
        const std::u16string aboutMenu = afx::GetUiPort().LoadStringResource(IDS_ABOUTBOX);
        if (!aboutMenu.empty()) {
            systemMenu->AppendMenu(w::kMfSeparator);
            systemMenu->AppendMenu(w::kMfString, IDM_ABOUTBOX, aboutMenu);
        }
        systemMenu->AppendMenu(w::kMfString, IDM_ADCTREND, u"ADCトレンド(&T)...");
    }

    SendMessage(w::kWmSetIcon, w::kIconBig, static_cast<std::intptr_t>(m_hIcon));
    SendMessage(w::kWmSetIcon, w::kIconSmall, static_cast<std::intptr_t>(m_hSmallIcon));

    // Start only requests a search. The search itself runs in a later timer tick, so opening a
    // board does not hold up the dialog's initialization.
    m_supervisor.Start();
    SetTimer(kSupervisorTimer, 10);
    return true;
}

// Enter reaches "Bootloader" through its click handler; the dialog never closes by IDOK.
void CPorvikDlg::OnOK() {}

void CPorvikDlg::OnSysCommand(unsigned nID, std::intptr_t lParam) {
    // The system uses the low four bits of a system command, so they are masked off before
    // comparing. BoardOf masks for itself and takes nID as it came.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg aboutDlg;
        aboutDlg.DoModal();
    } else if ((nID & 0xFFF0) == IDM_ADCTREND) {
        OpenTrendWindow();
    } else if (const auto board = m_boardMenuCommands.BoardOf(nID)) {
        m_supervisor.Choose(*board);
    } else {
        // The system's own commands, such as close and minimize, end up here, as does an item
        // whose board is no longer known.
        CDialogEx::OnSysCommand(nID, lParam);
    }
}

void CPorvikDlg::OpenTrendWindow() {
    if (m_dlgTrend.HasWindow()) {
        m_dlgTrend.BringWindowToTop();
    } else {
        m_dlgTrend.Create(*this);
    }
}

void CPorvikDlg::OnPaint() {
    if (!IsIconic()) {
        CDialogEx::OnPaint();
        return;
    }
    afx::CPaintDC dc(this);
    SendMessage(w::kWmIconEraseBkgnd, static_cast<std::uintptr_t>(dc.GetSafeHdc()), 0);
    const afx::Size icon = afx::GetUiPort().SystemIconSize();
    const afx::Size client = GetClientSize();
    // Adding 1 rounds an odd margin up: a client width of 37 and an icon width of 32 give 6 / 2 =
    // 3, where plain division would give 2.
    const int x = (client.cx - icon.cx + 1) / 2;
    const int y = (client.cy - icon.cy + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

afx::IconHandle CPorvikDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CPorvikDlg::OnDestroy() {
    CDialogEx::OnDestroy();
    // The link itself stays open here; the destructor closes it.
    StopWatchingAndEndContinuousInput();
}

// The system ends the process soon after a session's end without destroying the window, so
// what closing would do happens now; the supervisor stops, so that no search greets the board
// again in the time that is left.
void CPorvikDlg::OnEndSession(bool bEnding) {
    if (bEnding) {
        KillTimer(kSupervisorTimer);
        StopWatchingAndEndContinuousInput();
        m_dlgTrend.StopRecording(u"セッションの終了のため記録を停止しました");
        // Comes after ending continuous input, which needs an open link to reach the board. The
        // destructor's later Close then finds no link and does nothing.
        m_supervisor.Close();
    }
    CDialogEx::OnEndSession(bEnding);
}

void CPorvikDlg::StopWatchingAndEndContinuousInput() {
    // Stop ends the notices and searches but keeps the connection, so the end command below can
    // still be sent.
    m_supervisor.Stop();
    if (m_nContinuous != 0) {
        OnBnClickedContEnd();
        // Gives the board time to take "T" before the connection closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void CPorvikDlg::ResetPanel() {
    panel::ResetPinControls(*this);
    // Set before UpdateData(false), which copies members into controls: the channel list goes back
    // to index 0, and the status text is written again from m_strStatus.
    m_nAdcChannel = 0;
    UpdateData(false);
}

void CPorvikDlg::Send(std::u16string_view command) {
    // The result is dropped: with no board connected the command is neither queued nor reported.
    m_supervisor.Send(command);
}

void CPorvikDlg::OnTimer(std::uintptr_t nIDEvent) {
    // A tick can open a notice while timer messages go on arriving, so this handler may be entered
    // again before Tick returns.
    m_supervisor.Tick();
    CDialogEx::OnTimer(nIDEvent);
}
