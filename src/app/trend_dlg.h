#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "afx/dialog.h"
#include "trend/adc_trend.h"

// The ADC trend window, modeless beside the main dialog: the last minute of ADC values drawn
// at most at kRedrawPeriodMs, a pause that freezes the picture, and the recording's controls.
// Its timer runs only while the window is shown and has something new to show: a moving
// picture, or while paused, the count of a recording under way.
class CTrendDlg : public afx::CDialogEx {
  public:
    static constexpr unsigned kRedrawPeriodMs = 33;

    explicit CTrendDlg(trend::AdcTrend& adcTrend);

    // Ends the recording, if one runs, and shows why at once: the status line is otherwise
    // refreshed only on the redraw timer, which a session's end may never let run.
    void StopRecording(const std::u16string& reason);

  protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnPaint();
    bool OnEraseBkgnd();
    void OnSize(unsigned nType, int cx, int cy);
    void OnTimer(std::uintptr_t nIDEvent);
    void OnDpiChanged();
    void OnShowWindow(bool bShow, unsigned nStatus);
    void OnDestroy();
    void OnBnClickedPause();
    void OnBnClickedRecordStart();
    void OnBnClickedRecordStop();

    DECLARE_MESSAGE_MAP()

  private:
    drawing::Rect TraceArea() const;
    void ShowRecordingStatus();
    // Starts or stops the timer as the window's state now asks.
    void UpdateRedrawTimer();

    trend::AdcTrend& m_adcTrend;
    // While paused: the samples and the end of the window that the frozen picture shows.
    std::optional<trend::SampleRing> m_frozenSamples;
    std::int64_t m_nFrozenEndMs = 0;
    std::uint64_t m_nSamplesSeen = 0;
    std::int64_t m_nLastNewSampleMs = 0;
    std::u16string m_strRecordingFile;
    bool m_bShown = true;
    bool m_bTimerRunning = false;
};
