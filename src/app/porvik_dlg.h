#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "afx/combo_box.h"
#include "afx/dialog.h"
#include "app/board_choice.h"
#include "app/connection_supervisor.h"
#include "app/search_schedule.h"
#include "app/trend_dlg.h"
#include "panel/receive_log.h"
#include "protocol/board_state.h"
#include "trend/adc_trend.h"

// The main dialog: the pin panel, the ADC channel, the command buttons, the receive log and the
// connection status line. The connection supervisor asks it to show what becomes of the board.
class CPorvikDlg : public afx::CDialogEx, private ConnectionHost {
  public:
    // `now` is the time the connection supervisor goes by.
    explicit CPorvikDlg(afx::CDialog* pParent = nullptr,
                        SearchSchedule::Now now = SearchSchedule::Clock::now);
    ~CPorvikDlg() override;

    // The receive function handed to the device link; runs on its reader thread.
    static void OnReceiveCallback(void* user, const char16_t* text);

    int ContinuousMode() const { return m_nContinuous; }
    int ActiveAdcChannel() const { return m_nAdcActive; }
    int SelectedAdcChannel() const { return m_nAdcChannel; }
    bool IsConnected() const { return m_supervisor.IsConnected(); }
    // The connected board's path, or "".
    std::u16string DevicePath() const;
    const std::u16string& StatusText() const { return m_strStatus; }

    void ResetPanel();

  protected:
    void DoDataExchange(afx::CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;

    void OnSysCommand(unsigned nID, std::intptr_t lParam);
    void OnPaint();
    afx::IconHandle OnQueryDragIcon();
    void OnDestroy();
    void OnTimer(std::uintptr_t nIDEvent);
    void OnEndSession(bool bEnding);

    void OnBnClickedDirection(unsigned nID);
    void OnBnClickedPortSetup();
    void OnBnClickedPortOut();
    void OnBnClickedPortIn();
    void OnBnClickedBootloader();
    void OnCbnCloseupAdcChannel();
    void OnBnClickedAdcIn();
    void OnBnClickedContPort();
    void OnBnClickedContAdc();
    void OnBnClickedContEnd();
    void OnBnClickedContHide();

    DECLARE_MESSAGE_MAP()

  private:
    void OnReceive(const char16_t* text);
    void ShowPinLevels(std::int32_t portBLevels, std::int32_t portCLevels);
    void ShowAdcValue();
    // ConnectionHost
    void ShowConnected() override;
    void ShowDisconnected() override;
    void ReleaseForSwitch() override;
    void LinkClosed() override;
    void ShowOpenFailure(const device::PresentBoard& board, const device::OpenError& error,
                         bool chosen) override;
    void ShowBoards() override;
    void Send(std::u16string_view command);
    void OpenTrendWindow();
    void StopWatchingAndEndContinuousInput();

    afx::IconHandle m_hIcon;
    afx::IconHandle m_hSmallIcon;  // the title bar's, loaded at the small-icon size
    panel::ReceiveLog m_receiveLog;
    protocol::BoardStateRecord m_boardState;
    // Reader thread: what it last handed over of the levels and the ADC value, and the
    // generation of posted changes read before; while that holds, the same is still pending.
    struct HandedOver {
        std::array<std::int32_t, 4> levels{};  // directions and levels of ports B and C
        std::int32_t adcValue = 0;
        std::uint64_t levelsGeneration = ~std::uint64_t{0};
        std::uint64_t adcGeneration = ~std::uint64_t{0};
    } m_handedOver;
    std::u16string m_strStatus;
    int m_nVid = 0x04D8;
    int m_nPid = 0x003F;
    BoardMenuCommands m_boardMenuCommands;
    std::vector<afx::MenuItem> m_boardMenuItems;  // as the system menu shows them
    int m_nAdcChannel = 0;
    int m_nAdcActive = 0;
    afx::CComboBox m_wndAdcChannel;
    int m_nContinuous = 0;
    std::atomic<int> m_bShowContinuous{1};
    bool m_bPermissionNoticeShown = false;
    trend::AdcTrend m_adcTrend;
    CTrendDlg m_dlgTrend{m_adcTrend};
    // Last: its reader reaches the log, the board state and the trend, so it goes first.
    ConnectionSupervisor m_supervisor;
};
