#pragma once

#include <windows.h>

#include <string>

#include "afx/dialog_spec.h"

namespace win32_ui_test {

std::u16string WindowText(HWND window);

// Compares a live dialog with the description it was built from, control by control in
// template order: class, the style bits that matter, id, rectangle, text, enabled, visible.
// Controls whose id is `skipTextOf` are not compared by text (the program rewrites it).
void ExpectDialogMatchesSpec(HWND dialog, const afx::DialogSpec& spec, int skipTextOf = 0);

}  // namespace win32_ui_test
