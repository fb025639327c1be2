#include "panel/adc_channel.h"

#include <array>

#include "afx/dialog.h"
#include "panel/control_ids.h"

namespace panel {

namespace w = afx::win;

namespace {

struct AnalogPin {
    int level;
    int direction;
    int pullUp;
};

// By channel list index 1 to 8: AN4-AN7 on RC0-RC3, AN8-AN9 on RC6-RC7, AN10-AN11 on RB4-RB5.
constexpr std::array<AnalogPin, 8> kAnalogPins = {{
    {IDC_RC0, IDC_TRISC0, 0},
    {IDC_RC1, IDC_TRISC1, 0},
    {IDC_RC2, IDC_TRISC2, 0},
    {IDC_RC3, IDC_TRISC3, 0},
    {IDC_RC6, IDC_TRISC6, 0},
    {IDC_RC7, IDC_TRISC7, 0},
    {IDC_RB4, IDC_TRISB4, IDC_WPUB4},
    {IDC_RB5, IDC_TRISB5, IDC_WPUB5},
}};

}  // namespace

void SetPinAnalog(afx::CDialog& dialog, int levelId, int directionId, int pullUpId, bool restore) {
    if (restore) {
        dialog.EnableDlgItem(directionId, true);
        if (pullUpId != 0) {
            dialog.EnableDlgItem(pullUpId, true);
        }
        return;
    }
    dialog.EnableDlgItem(levelId, false);
    dialog.CheckDlgButton(levelId, w::kBstUnchecked);
    dialog.EnableDlgItem(directionId, false);
    dialog.CheckDlgButton(directionId, w::kBstChecked);
    if (pullUpId != 0) {
        dialog.EnableDlgItem(pullUpId, false);
        dialog.CheckDlgButton(pullUpId, w::kBstUnchecked);
    }
}

void SwitchChannelPins(afx::CDialog& dialog, int channelIndex, bool restore) {
    if (channelIndex < 1 || channelIndex > static_cast<int>(kAnalogPins.size())) {
        return;
    }
    const AnalogPin& pin = kAnalogPins[channelIndex - 1];
    SetPinAnalog(dialog, pin.level, pin.direction, pin.pullUp, restore);
}

}  // namespace panel
