#include "app/trend_dlg.h"

#include <filesystem>

#include "app/trend_dialog_template.h"
#include "trend/trend_painter.h"

namespace w = afx::win;

namespace {

constexpr std::uintptr_t kRedrawTimer = 1;
constexpr int kTraceGap = 4;  // pixels at 100 % scale between the status line and the trace

std::u16string Decimal(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// clang-format off
BEGIN_MESSAGE_MAP(CTrendDlg, afx::CDialogEx)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_TIMER()
    ON_WM_DPICHANGED()
    ON_WM_SHOWWINDOW()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_TREND_PAUSE, OnBnClickedPause)
    ON_BN_CLICKED(IDC_TREND_RECORD_START, OnBnClickedRecordStart)
    ON_BN_CLICKED(IDC_TREND_RECORD_STOP, OnBnClickedRecordStop)
END_MESSAGE_MAP()
// clang-format on

CTrendDlg::CTrendDlg(trend::AdcTrend& adcTrend)
    : CDialogEx(TrendDialogSpec()), m_adcTrend(adcTrend) {}

bool CTrendDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_nSamplesSeen = 0;
    m_bShown = true;
    m_bTimerRunning = false;
    ShowRecordingStatus();
    UpdateRedrawTimer();
    return true;
}

// Enter must not close the window.
void CTrendDlg::OnOK() {}

// Esc and the close box: a modeless window is destroyed, not ended.
void CTrendDlg::OnCancel() {
    DestroyWindow();
}

void CTrendDlg::OnDestroy() {
    m_frozenSamples.reset();
    m_adcTrend.StopRecording(u"ウィンドウを閉じたため記録を停止しました");
    CDialogEx::OnDestroy();
}

drawing::Rect CTrendDlg::TraceArea() const {
    const afx::Size client = GetClientSize();
    const int top =
        GetDlgItemRect(IDC_TREND_RECORD_STATUS).bottom + drawing::ScaleToDpi(kTraceGap, GetDpi());
    return {0, top, client.cx, std::max(top, client.cy)};
}

void CTrendDlg::OnPaint() {
    const drawing::Rect area = TraceArea();
    const bool paused = m_frozenSamples.has_value();
    const trend::TimeWindow window{paused ? m_nFrozenEndMs : m_adcTrend.NowMs(),
                                   trend::SampleRing::kSpanMs};
    const int dpi = GetDpi();
    const int columns = trend::TraceColumns(area, dpi);
    const trend::DecimatedTrace trace = paused ? trend::Decimate(*m_frozenSamples, window, columns)
                                               : m_adcTrend.Decimate(window, columns);
    const trend::TrendPicture picture{window, m_adcTrend.Channel(), paused, dpi};
    Window().PaintCanvas(
        [&](drawing::Canvas& canvas) { trend::PaintTrend(canvas, area, picture, trace); });
}

// The picture covers the whole trace area, so erasing first would only make it flicker.
bool CTrendDlg::OnEraseBkgnd() {
    return true;
}

void CTrendDlg::OnSize(unsigned /*nType*/, int /*cx*/, int /*cy*/) {
    Invalidate();
}

// Moved to a monitor of another scale: the dialog manager rescales the window, its controls and
// its font, and the picture is drawn anew at the new scale.
void CTrendDlg::OnDpiChanged() {
    Invalidate();
    CDialogEx::OnDpiChanged();
}

void CTrendDlg::OnTimer(std::uintptr_t /*nIDEvent*/) {
    ShowRecordingStatus();
    if (m_frozenSamples) {
        UpdateRedrawTimer();  // a recording that ended leaves nothing new to show
        return;
    }
    const std::int64_t nowMs = m_adcTrend.NowMs();
    const std::uint64_t samples = m_adcTrend.SampleCount();
    if (samples != m_nSamplesSeen) {
        m_nSamplesSeen = samples;
        m_nLastNewSampleMs = nowMs;
    }
    // The trace scrolls until its newest sample has left the window.
    if (samples > 0 && nowMs - m_nLastNewSampleMs <= trend::SampleRing::kSpanMs) {
        Invalidate();
    }
}

// Hidden with a minimised owner, the window has nothing to draw; shown again, it catches up.
void CTrendDlg::OnShowWindow(bool bShow, unsigned nStatus) {
    m_bShown = bShow;
    if (bShow) {
        ShowRecordingStatus();
        Invalidate();
    }
    UpdateRedrawTimer();
    CDialogEx::OnShowWindow(bShow, nStatus);
}

void CTrendDlg::UpdateRedrawTimer() {
    const bool wanted = m_bShown && (!m_frozenSamples || m_adcTrend.Recording().recording);
    if (wanted == m_bTimerRunning) {
        return;
    }
    if (wanted) {
        m_bTimerRunning = SetTimer(kRedrawTimer, kRedrawPeriodMs);
    } else {
        KillTimer(kRedrawTimer);
        m_bTimerRunning = false;
    }
}

void CTrendDlg::OnBnClickedPause() {
    if (m_frozenSamples) {
        m_frozenSamples.reset();
    } else {
        m_frozenSamples = m_adcTrend.Snapshot();
        m_nFrozenEndMs = m_adcTrend.NowMs();
    }
    SetDlgItemText(IDC_TREND_PAUSE, m_frozenSamples ? u"再開" : u"一時停止");
    Invalidate();
    UpdateRedrawTimer();
}

void CTrendDlg::OnBnClickedRecordStart() {
    const std::optional<std::u16string> path = Window().AskSaveFileName(u"adc-trend.csv");
    if (!path) {
        return;
    }
    m_strRecordingFile = std::filesystem::path(*path).filename().u16string();
    m_adcTrend.StartRecording(*path);
    ShowRecordingStatus();
    UpdateRedrawTimer();
}

void CTrendDlg::OnBnClickedRecordStop() {
    StopRecording(u"記録を停止しました");
}

void CTrendDlg::StopRecording(const std::u16string& reason) {
    m_adcTrend.StopRecording(reason);
    if (HasWindow()) {
        ShowRecordingStatus();
        UpdateRedrawTimer();
    }
}

void CTrendDlg::ShowRecordingStatus() {
    const trend::RecordingStatus status = m_adcTrend.Recording();
    std::u16string text;
    if (status.recording) {
        text = u"記録中 (" + m_strRecordingFile + u"): ";
    } else if (!status.stopReason.empty()) {
        text = status.stopReason + u" (" + m_strRecordingFile + u"): ";
    }
    if (!text.empty()) {
        text += Decimal(status.linesWritten);
        text += u" 行を記録";
        if (status.linesLost != 0) {
            text += u"、";
            text += Decimal(status.linesLost);
            text += u" 行は書き込めませんでした";
        }
    }
    if (GetDlgItemText(IDC_TREND_RECORD_STATUS) != text) {
        SetDlgItemText(IDC_TREND_RECORD_STATUS, text);
    }
    EnableDlgItem(IDC_TREND_RECORD_START, !status.recording);
    EnableDlgItem(IDC_TREND_RECORD_STOP, status.recording);
}
