/*
 * Ties the ADC channel choice to the checkboxes of the pin that the channel shares: a list index
 * leads to a board pin, that to its checkbox IDs, and these are locked or given back.
 */
#include "panel/adc_channel.h"

#include "afx/dialog.h"
#include "panel/pins.h"
#include "protocol/board_pins.h"

namespace panel {

namespace w = afx::win;

namespace {

int CheckState(bool checked) {
    return checked ? w::kBstChecked : w::kBstUnchecked;
}

}  // namespace

void SetPinAnalog(afx::CDialog& dialog, int levelId, int directionId, int pullUpId, bool restore) {
    // The level checkbox stays locked here: the pin was left as an input, and a level is usable
    // just for an output.
    if (restore) {
        dialog.EnableDlgItem(directionId, true);
        if (pullUpId != 0) {
            dialog.EnableDlgItem(pullUpId, true);
        }
        return;
    }
    const protocol::PinSetting& analog = protocol::kAnalogPinSetting;
    dialog.EnableDlgItem(levelId, false);
    dialog.CheckDlgButton(levelId, CheckState(analog.levelHigh));
    dialog.EnableDlgItem(directionId, false);
    dialog.CheckDlgButton(directionId, CheckState(analog.input));
    if (pullUpId != 0) {
        dialog.EnableDlgItem(pullUpId, false);
        dialog.CheckDlgButton(pullUpId, CheckState(analog.pullUp));
    }
}

void SwitchChannelPins(afx::CDialog& dialog, int channelIndex, bool restore) {
    const protocol::BoardPin* analogPin = protocol::AnalogChannelPin(channelIndex);
    if (analogPin == nullptr) {
        return;
    }
    // The result is used unchecked, so each analog channel's pin needs its row in kPins.
    const Pin* pin = PinOfBoardPin(*analogPin);
    SetPinAnalog(dialog, pin->level, pin->direction, pin->pullUp, restore);
}

}  // namespace panel
