#pragma once

#include "afx/dialog_spec.h"

namespace afx {

// What the dialog manager does with Enter, from the control that has the focus.
enum class EnterKeyAction {
    ClickFocused,   // a focused push button is clicked
    KeepInControl,  // a multi-line edit box that wants Enter keeps it
    ClickDefault,   // otherwise the default push button (IDOK) is clicked, if it is enabled
};

// `focused` is null when no control has the focus.
EnterKeyAction RouteEnterKey(const ControlSpec* focused);

}  // namespace afx
