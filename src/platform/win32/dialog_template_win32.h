#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "afx/dialog_spec.h"

namespace win32 {

// An extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items) built in memory
// from a dialog description, ready for DialogBoxIndirectParamW or CreateDialogIndirectParamW.
class DialogTemplate {
  public:
    explicit DialogTemplate(const afx::DialogSpec& spec);

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    void AppendWord(std::uint16_t value) { words_.push_back(value); }
    void AppendDword(std::uint32_t value);
    void AppendText(std::u16string_view text);
    void AlignToDword();
    void AppendControl(const afx::ControlSpec& control);

    std::vector<std::uint16_t> words_;
};

}  // namespace win32
