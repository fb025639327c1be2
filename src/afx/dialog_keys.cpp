/*
 * Decides what Enter does from the focused control's class and style bits alone; it sends nothing,
 * and the caller acts on the answer.
 */
#include "afx/dialog_keys.h"

namespace afx {

namespace w = win;

namespace {

bool IsPushButton(const ControlSpec& spec) {
    // The button type is a number inside the style, not separate flags: a bit test would take
    // BS_AUTOCHECKBOX (3) for BS_DEFPUSHBUTTON (1).
    const std::uint32_t type = spec.style & w::kBsTypeMask;
    return spec.controlClass == ControlClass::Button &&
           (type == w::kBsPushButton || type == w::kBsDefPushButton);
}

}  // namespace

EnterKeyAction RouteEnterKey(const ControlSpec* focused) {
    if (focused == nullptr) {
        return EnterKeyAction::ClickDefault;
    }
    if (IsPushButton(*focused)) {
        return EnterKeyAction::ClickFocused;
    }
    if (focused->controlClass == ControlClass::Edit && (focused->style & w::kEsMultiLine) &&
        (focused->style & w::kEsWantReturn)) {
        return EnterKeyAction::KeepInControl;
    }
    return EnterKeyAction::ClickDefault;
}

}  // namespace afx
