#pragma once

namespace afx {
class CDialog;
}

namespace panel {

// Takes a pin out of digital use (level low and locked, input, pull-up off and locked), or with
// `restore` gives its direction and pull-up checkboxes back; restoring changes no check state.
// pullUpId is 0 for a pin without a pull-up.
void SetPinAnalog(afx::CDialog& dialog, int levelId, int directionId, int pullUpId, bool restore);

// SetPinAnalog for the pin of channel list index 1 ("AN4") to 8 ("AN11"); other indexes do
// nothing.
void SwitchChannelPins(afx::CDialog& dialog, int channelIndex, bool restore);

}  // namespace panel
