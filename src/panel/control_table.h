#pragma once

#include <string_view>

#include "afx/dialog_spec.h"

namespace panel {

// Template 102, the main dialog: its 51 controls in template (and tab) order and the items of
// the ADC channel list. Both window systems build the dialog from this one table.
const afx::DialogSpec& MainDialogSpec();

// The channel list's name of index 1 ("AN4") to 8 ("AN11"); empty for any other index.
std::u16string_view AdcChannelName(int channelIndex);

}  // namespace panel
