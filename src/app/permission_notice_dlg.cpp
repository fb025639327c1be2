/*
 * Lays out a small notice box and shows in it the text its creator passed in. The template is one
 * shared constant, so its text control starts empty; the constructor keeps the notice in a member,
 * and OnInitDialog writes it into the control.
 */
#include "app/permission_notice_dlg.h"

#include <array>

#include "../../res/resource.h"

namespace {

namespace w = afx::win;
using afx::ControlClass;

constexpr std::uint32_t kChild = w::kWsChild | w::kWsVisible;

// OK is centred, (240 - 50) / 2 = 95, and ends at 52 + 14 = 66, which is 7 units above the bottom
// edge at 73.
constexpr std::array kControls = {
    afx::ControlSpec{CPermissionNoticeDlg::kTextId, ControlClass::Static, u"", 7, 7, 226, 40,
                     kChild | w::kSsLeft | w::kSsNoPrefix | w::kWsGroup},
    afx::ControlSpec{w::kIdOk, ControlClass::Button, u"OK", 95, 52, 50, 14,
                     kChild | w::kBsDefPushButton | w::kWsGroup | w::kWsTabStop},
};

const afx::DialogSpec& PermissionNoticeSpec() {
    static const afx::DialogSpec spec{
        .templateId = IDD_PERMISSION_NOTICE,
        .caption = u"Porvik",
        .x = 0,
        .y = 0,
        .cx = 240,
        .cy = 73,
        .style = w::kWsPopup | w::kWsCaption | w::kWsSysMenu | w::kDsModalFrame | w::kDsSetFont,
        .exStyle = 0,
        .fontName = u"MS UI Gothic",
        .fontPointSize = 9,
        .controls = kControls,
        .initialListItems = {},
    };
    return spec;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPermissionNoticeDlg, afx::CDialogEx)
END_MESSAGE_MAP()

CPermissionNoticeDlg::CPermissionNoticeDlg(std::u16string notice)
    : CDialogEx(PermissionNoticeSpec()), m_strNotice(std::move(notice)) {}

bool CPermissionNoticeDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetDlgItemText(kTextId, m_strNotice);
    return true;
}
