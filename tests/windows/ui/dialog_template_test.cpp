// The real dialogs, built from their descriptions, against those descriptions.
#include <gtest/gtest.h>

#include "../../../res/resource.h"
#include "../../support/passive_sink.h"
#include "app/about_dialog_template.h"
#include "dialog_checks.h"
#include "panel/control_ids.h"
#include "panel/control_table.h"
#include "platform/win32/ui_win32.h"

namespace {

using test_support::PassiveSink;
using win32_ui_test::ExpectDialogMatchesSpec;

// The face is the one the font was created with, even if the system draws with a substitute. A
// dialog without a font of its own answers 0, which leaves the structure zeroed and the name
// empty.
std::wstring FontFaceOf(HWND dialog) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof(font),
               &font);
    return font.lfFaceName;
}

TEST(DialogTemplate, MainDialogControlsMatchTheControlTable) {
    PassiveSink sink;
    win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
    // No control is exempted from the text check here, so the window must still show the
    // template's own texts.
    ExpectDialogMatchesSpec(dialog.Handle(), panel::MainDialogSpec());
}

TEST(DialogTemplate, AboutBoxMatchesItsTemplate) {
    PassiveSink sink;
    win32::ModelessDialog dialog(AboutDialogSpec(), sink);
    ExpectDialogMatchesSpec(dialog.Handle(), AboutDialogSpec());
}

// Covers what ExpectDialogMatchesSpec leaves out: the dialog's own styles, its font and its
// default button.
TEST(DialogTemplate, MainDialogFrameFontAndDefaultButton) {
    PassiveSink sink;
    win32::ModelessDialog dialog(panel::MainDialogSpec(), sink);
    HWND hwnd = dialog.Handle();
    ASSERT_NE(hwnd, nullptr);

    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    // Compared with the whole mask, because WS_CAPTION is two bits and a test for nonzero would
    // accept a window with just one of them.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
              static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0u) << "neither maximisable nor sizable";
    EXPECT_NE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_NE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
    EXPECT_TRUE(IsWindowVisible(hwnd));

    EXPECT_EQ(FontFaceOf(hwnd), L"MS UI Gothic");
    // The high word of the answer only flags that a default button exists, so it is cut off before
    // the id is compared.
    EXPECT_EQ(LOWORD(SendMessageW(hwnd, DM_GETDEFID, 0, 0)), IDOK);
}

}  // namespace
