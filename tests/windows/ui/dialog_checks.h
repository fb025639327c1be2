#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "afx/dialog_spec.h"
#include "afx/ui_port.h"

namespace win32_ui_test {

std::u16string WindowText(HWND window);
std::string Utf8(std::u16string_view text);
// The dialog's controls in template order, which is the order of its child windows.
std::vector<HWND> ControlsInTemplateOrder(HWND dialog);

// Compares a live dialog with the description it was built from, control by control in
// template order: class, the style bits that matter, id, rectangle, text, enabled, visible.
// Controls whose text the program sets at run time are named in `textSetByProgram`.
void ExpectDialogMatchesSpec(HWND dialog, const afx::DialogSpec& spec,
                             const std::vector<int>& textSetByProgram = {});

}  // namespace win32_ui_test
