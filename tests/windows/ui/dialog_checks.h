#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "afx/dialog_spec.h"

namespace win32_ui_test {

std::u16string WindowText(HWND window);

// Compares a live dialog with the description it was built from, control by control in
// template order: class, the style bits that matter, id, rectangle, text, enabled, visible.
// Controls whose text the program sets at run time are named in `textSetByProgram`.
void ExpectDialogMatchesSpec(HWND dialog, const afx::DialogSpec& spec,
                             const std::vector<int>& textSetByProgram = {});

}  // namespace win32_ui_test
