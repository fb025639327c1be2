#pragma once

#include <QFont>

#include "afx/dialog_spec.h"

namespace qtui {

// The family of the Japanese UI Gothic that the build derives for the dialogs.
inline constexpr char kDerivedUiFontFamily[] = "Porvik UI Gothic";

// Makes the derived font known to Qt, from share/porvik/ beside the program's bin/ folder
// (the same layout in the build tree and once installed). Returns whether it was found.
bool LoadDerivedUiFont();

// The dialog's font: the template's face when this machine has it, else the derived UI Gothic,
// else IPA's P Gothic; at the template's point size on a 96 dpi screen, as Windows sizes it.
QFont DialogFont(const afx::DialogSpec& spec);

}  // namespace qtui
