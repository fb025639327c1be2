/*
 * Holds the fixed description of the About box, an icon, a version line and an OK button, in a
 * function-local static that is built on the first call and handed out by reference.
 */
#include "app/about_dialog_template.h"

#include <array>

#include "../../res/resource.h"
#include "porvik_version.h"

namespace {

namespace w = afx::win;
using afx::ControlClass;

constexpr std::uint32_t kChild = w::kWsChild | w::kWsVisible;

// The OK button ends at 113 + 50 = 163 across and 41 + 14 = 55 down, which leaves 7 units to the
// right and bottom edges of the 170 by 62 box.
constexpr std::array kControls = {
    afx::ControlSpec{w::kIdStatic, ControlClass::Static, u"", 14, 14, 18, 21, kChild | w::kSsIcon,
                     0, IDR_MAINFRAME},
    afx::ControlSpec{w::kIdStatic, ControlClass::Static, u"Porvik, Version " PORVIK_SHORT_VERSION,
                     49, 7, 72, 8, kChild | w::kSsLeft | w::kSsNoPrefix | w::kWsGroup},
    afx::ControlSpec{w::kIdOk, ControlClass::Button, u"OK", 113, 41, 50, 14,
                     kChild | w::kBsDefPushButton | w::kWsGroup | w::kWsTabStop},
};

}  // namespace

const afx::DialogSpec& AboutDialogSpec() {
    static const afx::DialogSpec spec{
        .templateId = IDD_ABOUTBOX,
        .caption = u"バージョン情報 Porvik",
        .x = 0,
        .y = 0,
        .cx = 170,
        .cy = 62,
        .style = w::kWsPopup | w::kWsCaption | w::kWsSysMenu | w::kDsModalFrame | w::kDsSetFont,
        .exStyle = 0,
        .fontName = u"MS UI Gothic",
        .fontPointSize = 9,
        .controls = kControls,
        .initialListItems = {},
    };
    return spec;
}
