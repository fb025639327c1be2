/*
 * Describes the ADC trend window as constant data, which CTrendDlg hands to its base class to
 * build the window. The trace has no control here: CTrendDlg paints it below the status line.
 */
#include "app/trend_dialog_template.h"

#include <array>

#include "../../res/resource.h"
#include "panel/control_table.h"

namespace {

namespace w = afx::win;
using afx::ControlClass;

constexpr std::uint32_t kChild = w::kWsChild | w::kWsVisible;
constexpr std::uint32_t kButton = kChild | w::kBsPushButton | w::kWsTabStop;

// The buttons sit 4 units apart: the first ends at 4 + 50 = 54 and the next starts at 58. Stop
// starts disabled until a recording runs. The no-prefix style keeps an ampersand in a recording's
// file name visible in the status line.
constexpr std::array kControls = {
    afx::ControlSpec{IDC_TREND_PAUSE, ControlClass::Button, u"一時停止", 4, 4, 50, 14,
                     kButton | w::kWsGroup},
    afx::ControlSpec{IDC_TREND_RECORD_START, ControlClass::Button, u"記録開始...", 58, 4, 56, 14,
                     kButton},
    afx::ControlSpec{IDC_TREND_RECORD_STOP, ControlClass::Button, u"記録停止", 118, 4, 50, 14,
                     kButton | w::kWsDisabled},
    afx::ControlSpec{IDC_TREND_RECORD_STATUS, ControlClass::Static, u"", 4, 21, 292, 9,
                     kChild | w::kSsLeft | w::kSsNoPrefix},
};

constexpr short kGapToMainDialog = 6;

}  // namespace

const afx::DialogSpec& TrendDialogSpec() {
    // Built once, on the first call, so callers can keep the reference.
    static const afx::DialogSpec spec{
        .templateId = IDD_ADCTREND,
        .caption = u"ADCトレンド",
        // From the owner's client area: just right of the main dialog.
        .x = static_cast<short>(panel::MainDialogSpec().cx + kGapToMainDialog),
        .y = 0,
        .cx = 300,
        .cy = 180,
        .style = w::kWsPopup | w::kWsVisible | w::kWsCaption | w::kWsSysMenu | w::kWsThickFrame |
                 w::kWsClipChildren | w::kDsSetFont,
        .exStyle = 0,
        .fontName = u"MS UI Gothic",
        .fontPointSize = 9,
        .controls = kControls,
        .initialListItems = {},
    };
    return spec;
}
