#pragma once

#include "afx/dialog_spec.h"

// Template 100, the About box.
const afx::DialogSpec& AboutDialogSpec();
