#include "platform/win32/dialog_template_win32.h"

#include "platform/win32/dialog_font_win32.h"

namespace win32 {
namespace {

// The template's "ordinal follows" marker: the next word is an atom or a resource id.
constexpr std::uint16_t kOrdinalMarker = 0xFFFF;

// The predefined window class a control is created from, as its template atom.
std::uint16_t ClassAtom(afx::ControlClass controlClass) {
    switch (controlClass) {
        case afx::ControlClass::Button:
            return 0x0080;
        case afx::ControlClass::Edit:
            return 0x0081;
        case afx::ControlClass::Static:
            return 0x0082;
        case afx::ControlClass::ScrollBar:
            return 0x0084;
        case afx::ControlClass::ComboBox:
            return 0x0085;
    }
    return 0x0082;
}

}  // namespace

DialogTemplate::DialogTemplate(const afx::DialogSpec& spec) {
    const bool hasFont = !spec.fontName.empty();
    AppendWord(1);               // dlgVer
    AppendWord(kOrdinalMarker);  // signature of the extended form
    AppendDword(0);              // helpID
    AppendDword(spec.exStyle);
    AppendDword(spec.style | (hasFont ? DS_SETFONT : 0));
    AppendWord(static_cast<std::uint16_t>(spec.controls.size()));
    AppendWord(static_cast<std::uint16_t>(spec.x));
    AppendWord(static_cast<std::uint16_t>(spec.y));
    AppendWord(static_cast<std::uint16_t>(spec.cx));
    AppendWord(static_cast<std::uint16_t>(spec.cy));
    AppendWord(0);  // no menu
    AppendWord(0);  // the default dialog class
    AppendText(spec.caption);
    if (hasFont) {
        AppendWord(static_cast<std::uint16_t>(spec.fontPointSize));
        AppendWord(FW_NORMAL);
        AppendWord(DEFAULT_CHARSET << 8);  // not italic (low byte), then the character set
        AppendText(DialogFaceFor(spec.fontName));
    }
    for (const afx::ControlSpec& control : spec.controls) {
        AppendControl(control);
    }
}

void DialogTemplate::AppendDword(std::uint32_t value) {
    // Little-endian, as the template is read on x86.
    AppendWord(static_cast<std::uint16_t>(value & 0xFFFF));
    AppendWord(static_cast<std::uint16_t>(value >> 16));
}

void DialogTemplate::AppendText(std::u16string_view text) {
    words_.insert(words_.end(), text.begin(), text.end());
    AppendWord(0);
}

void DialogTemplate::AlignToDword() {
    if (words_.size() % 2 != 0) {
        AppendWord(0);
    }
}

void DialogTemplate::AppendControl(const afx::ControlSpec& control) {
    AlignToDword();
    AppendDword(0);  // helpID
    AppendDword(control.exStyle);
    AppendDword(control.style | WS_CHILD);
    AppendWord(static_cast<std::uint16_t>(control.x));
    AppendWord(static_cast<std::uint16_t>(control.y));
    AppendWord(static_cast<std::uint16_t>(control.cx));
    AppendWord(static_cast<std::uint16_t>(control.cy));
    AppendDword(static_cast<std::uint32_t>(control.id));
    AppendWord(kOrdinalMarker);
    AppendWord(ClassAtom(control.controlClass));
    if (control.iconResource != 0) {
        // An icon static names its icon by resource id; the dialog manager loads it from the
        // module the dialog is created for.
        AppendWord(kOrdinalMarker);
        AppendWord(static_cast<std::uint16_t>(control.iconResource));
    } else {
        AppendText(control.text);
    }
    AppendWord(0);  // no creation data
}

}  // namespace win32
