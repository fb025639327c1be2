#pragma once

#include "afx/dialog_spec.h"

// Controls of the ADC trend window.
inline constexpr int IDC_TREND_PAUSE = 1100;
inline constexpr int IDC_TREND_RECORD_START = 1101;
inline constexpr int IDC_TREND_RECORD_STOP = 1102;
inline constexpr int IDC_TREND_RECORD_STATUS = 1103;

// The ADC trend window: three buttons and the recording's status line above the trace, which
// fills the rest of the client area. It opens beside the main dialog.
const afx::DialogSpec& TrendDialogSpec();
