#pragma once

#include "afx/dialog_spec.h"

namespace panel {

// Template 102, the main dialog: its 51 controls in template (and tab) order and the items of
// the ADC channel list. Both window systems build the dialog from this one table.
const afx::DialogSpec& MainDialogSpec();

}  // namespace panel
