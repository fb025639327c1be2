/*
 * Checks a live dialog window against the description it was built from, by asking Windows for its
 * state. ExpectDialogMatchesSpec compares the caption and the client size, then pairs child
 * windows with described controls purely by position and passes each pair to ExpectControlMatches.
 * Expected rectangles are converted by the dialog itself, so they follow its font. Where the
 * dialog manager or a control changes what the template asked for, the comparison is loosened for
 * that kind of control. Texts are compared as UTF-8, which keeps failure messages readable.
 */
#include "dialog_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace win32_ui_test {

// The first conversion call measures and the second fills. The length is passed explicitly, so no
// terminator is counted: two kanji give 6 bytes. For empty text both calls return 0 and the result
// is empty.
std::string Utf8(std::u16string_view text) {
    std::wstring wide(text.begin(), text.end());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

namespace {

const wchar_t* ExpectedClassName(afx::ControlClass controlClass) {
    switch (controlClass) {
        case afx::ControlClass::Button:
            return L"Button";
        case afx::ControlClass::Edit:
            return L"Edit";
        case afx::ControlClass::Static:
            return L"Static";
        case afx::ControlClass::ComboBox:
            return L"ComboBox";
        case afx::ControlClass::ScrollBar:
            return L"ScrollBar";
    }
    // No window class has an empty name, so a kind missing from the switch fails the class check.
    return L"";
}

// The style bits that make each kind of control what it is.
DWORD KindBits(afx::ControlClass controlClass) {
    // These are masks to compare under, not values to expect. Some cover a numbered field:
    // CBS_DROPDOWNLIST is 3, so it also tells apart the simple (1) and the editable drop-down (2)
    // combo box.
    switch (controlClass) {
        case afx::ControlClass::Button:
            return BS_TYPEMASK | BS_PUSHLIKE;
        case afx::ControlClass::Edit:
            return ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_READONLY | ES_WANTRETURN;
        case afx::ControlClass::Static:
            return SS_TYPEMASK | SS_NOPREFIX;
        case afx::ControlClass::ComboBox:
            return CBS_DROPDOWNLIST | CBS_SORT;
        case afx::ControlClass::ScrollBar:
            return SBS_VERT;
    }
    return 0;
}

// The dialog manager moves the default-button look to whichever push button has the focus,
// so a plain and a default push button are the same kind here; DM_GETDEFID checks the default.
DWORD ButtonKind(DWORD style) {
    // The type is a number in the low bits, not a set of flags: BS_DEFPUSHBUTTON (1) becomes
    // BS_PUSHBUTTON (0), while BS_AUTOCHECKBOX (3) stays as it is.
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_DEFPUSHBUTTON ? BS_PUSHBUTTON : type;
}

// Where the dialog manager puts a control: it converts the position and the size separately.
RECT DialogUnitsToPixels(HWND dialog, int x, int y, int cx, int cy) {
    // The right and bottom fields carry the size here, not edges, so that it is rounded by itself.
    // With a base width of 6, x = 3 and cx = 3 each become 5 pixels and the right edge is 10;
    // converting the edge 6 directly would give 9.
    RECT rect{x, y, cx, cy};
    MapDialogRect(dialog, &rect);
    return {rect.left, rect.top, rect.left + rect.right, rect.top + rect.bottom};
}

RECT RectInClient(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    // The window rectangle is in screen coordinates, which the null source window stands for; the
    // RECT is converted as its two corner points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ExpectSameRect(const RECT& actual, const RECT& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

void ExpectControlMatches(HWND dialog, HWND control, const afx::ControlSpec& spec,
                          bool textSetByProgram) {
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    // Window class names do not depend on case, so neither does this comparison.
    EXPECT_EQ(_wcsicmp(className, ExpectedClassName(spec.controlClass)), 0)
        << "class " << Utf8(std::u16string(className, className + wcslen(className)));

    EXPECT_EQ(GetDlgCtrlID(control), spec.id);

    const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE));
    const DWORD kind = KindBits(spec.controlClass);
    if (spec.controlClass == afx::ControlClass::Button) {
        EXPECT_EQ(ButtonKind(style), ButtonKind(spec.style)) << "button type";
        EXPECT_EQ(style & BS_PUSHLIKE, spec.style & BS_PUSHLIKE) << "push-like";
    } else {
        EXPECT_EQ(style & kind, spec.style & kind) << "kind style bits";
    }
    EXPECT_EQ(style & (WS_TABSTOP | WS_GROUP), spec.style & (WS_TABSTOP | WS_GROUP))
        << "tab stop / group";
    // Either form of border counts as bordered, and an edit box described without one must have
    // neither.
    if (spec.controlClass == afx::ControlClass::Edit) {
        // The dialog manager draws a bordered edit box with a sunken client edge instead.
        const bool bordered = (style & WS_BORDER) != 0 || (exStyle & WS_EX_CLIENTEDGE) != 0;
        EXPECT_EQ(bordered, (spec.style & WS_BORDER) != 0) << "border";
    }

    const RECT expected = DialogUnitsToPixels(dialog, spec.x, spec.y, spec.cx, spec.cy);
    const RECT actual = RectInClient(dialog, control);
    if (spec.iconResource != 0) {
        // An icon static takes the size of its icon.
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right - actual.left, GetSystemMetrics(SM_CXICON));
    } else if (spec.controlClass == afx::ControlClass::ComboBox) {
        // A drop-down list is as tall as its selection field; the template height also covers
        // the dropped list, whose height the combo box settles itself.
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right, expected.right);
    } else {
        ExpectSameRect(actual, expected);
    }

    // An icon static is asked for its icon, since its text in the description is not what it
    // shows. For the other controls the text is compared unless the program writes it.
    if (spec.iconResource != 0) {
        EXPECT_NE(SendMessageW(control, STM_GETICON, 0, 0), 0) << "icon shown";
    } else if (!textSetByProgram) {
        EXPECT_EQ(Utf8(WindowText(control)), Utf8(spec.text)) << "text";
    }

    EXPECT_EQ(IsWindowEnabled(control) != FALSE, (spec.style & WS_DISABLED) == 0) << "enabled";
    // The style bit, not IsWindowVisible: a modal dialog's template need not say visible.
    EXPECT_EQ(style & WS_VISIBLE, spec.style & WS_VISIBLE) << "visible";
}

}  // namespace

std::u16string WindowText(HWND window) {
    // One more than the length, for the terminator that GetWindowTextW writes. The resize then
    // cuts to the count it returns, which leaves the terminator out: "OK" needs 3 units and
    // returns 2.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return std::u16string(text.begin(), text.end());
}

std::vector<HWND> ControlsInTemplateOrder(HWND dialog) {
    std::vector<HWND> children;
    // Walks the direct children from the top of the z-order down. Raising or lowering a control
    // would change its place here and break the pairing with the description.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

void ExpectDialogMatchesSpec(HWND dialog, const afx::DialogSpec& spec,
                             const std::vector<int>& textSetByProgram) {
    // The calls below need a window. A failed ASSERT leaves this function but not the calling
    // test.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Utf8(WindowText(dialog)), Utf8(spec.caption)) << "caption";

    RECT client{};
    GetClientRect(dialog, &client);
    // Starting from 0, 0 makes the right and bottom edges equal to the width and height, as in a
    // client rectangle. The description's size is that of the client area, without frame and
    // caption.
    const RECT expectedClient = DialogUnitsToPixels(dialog, 0, 0, spec.cx, spec.cy);
    EXPECT_EQ(client.right, expectedClient.right) << "client width";
    EXPECT_EQ(client.bottom, expectedClient.bottom) << "client height";

    const std::vector<HWND> children = ControlsInTemplateOrder(dialog);
    // Must stop here on a mismatch: the loop uses one index for both lists.
    ASSERT_EQ(children.size(), spec.controls.size()) << "control count";
    for (std::size_t index = 0; index < children.size(); ++index) {
        const afx::ControlSpec& control = spec.controls[index];
        // Added to the failures of this pass of the loop, which do not name the control
        // themselves. Numbers count from 1.
        SCOPED_TRACE("control #" + std::to_string(index + 1) + " id " + std::to_string(control.id) +
                     " \"" + Utf8(control.text) + "\"");
        // The exemption goes by id, so controls that share a listed id all skip the text check.
        ExpectControlMatches(dialog, children[index], control,
                             std::find(textSetByProgram.begin(), textSetByProgram.end(),
                                       control.id) != textSetByProgram.end());
    }
}

}  // namespace win32_ui_test
