#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "afx/combo_box.h"
#include "afx/dialog.h"
#include "app/search_schedule.h"
#include "app/trend_dlg.h"
#include "device/board_list.h"
#include "device/hid_device.h"
#include "panel/receive_log.h"
#include "protocol/board_state.h"
#include "trend/adc_trend.h"

// The main dialog: the pin panel, the ADC channel, the command buttons, the receive log and the
// connection status line.
class CPorvikDlg : public afx::CDialogEx {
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
    bool IsConnected() const { return m_bConnected != 0; }
    const std::u16string& DevicePath() const { return m_strDevicePath; }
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
    enum class ConnectOutcome { Connected, OpenFailed, GreetingRefused };
    // False when it found a board that it could not open.
    bool SearchForBoard();
    ConnectOutcome ConnectBoard(const std::u16string& path);
    void CloseConnection();
    void ShowDisconnected();
    // The board menu follows the boards last found and the one connected.
    void ShowBoardMenu();
    void ChooseBoard(std::size_t item);
    // Once per run, when the system refused to open the board's device for lack of permission.
    void ShowPermissionNotice(const std::u16string& path);
    void Send(std::u16string_view command);
    void OpenTrendWindow();
    void StopWatchingAndEndContinuousInput();

    afx::IconHandle m_hIcon;
    afx::IconHandle m_hSmallIcon;  // the title bar's, loaded at the small-icon size
    // Before the device, whose interface watch reaches it until the device is gone.
    SearchSchedule m_searchSchedule;
    CHidDevice m_hidDevice;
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
    int m_bConnected = 0;
    std::u16string m_strDevicePath;
    // Boards that took no report within the write bound, or refused their greeting: not reopened
    // while the search keeps finding them, since each try would hold the dialog or fail again.
    std::vector<std::u16string> m_unresponsivePaths;
    // Boards found that could not be opened (another program holds them, or the user may not
    // open them), until the search no longer finds them.
    std::vector<std::u16string> m_unopenablePaths;
    // What the last search that could list the boards found; the board menu shows it.
    std::vector<device::BoardListing> m_boards;
    // The board chosen from the board menu: connected in preference to the first found, until a
    // search no longer finds it.
    std::u16string m_strChosenPath;
    std::vector<afx::MenuItem> m_boardMenuItems;   // as the system menu shows them
    std::vector<std::u16string> m_boardMenuPaths;  // the board of each item
    int m_nAdcChannel = 0;
    int m_nAdcActive = 0;
    afx::CComboBox m_wndAdcChannel;
    int m_nContinuous = 0;
    std::atomic<int> m_bShowContinuous{1};
    bool m_bPermissionNoticeShown = false;
    trend::AdcTrend m_adcTrend;
    CTrendDlg m_dlgTrend{m_adcTrend};
};
