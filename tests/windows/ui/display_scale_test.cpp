// Porvik's windows at every display scale, with the dialogs' own face installed and without it.
// Each setting (the prefix's LogPixels and the Japanese faces it has) is written to the registry
// of the test's own Wine prefix, and a process started afterwards lives with it: a run of this
// program in a child process checks the dialogs it builds, and PorvikDemo.exe shows its trend
// window. Runs under scripts/with-own-prefix.sh, since it changes the prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drawing/canvas.h"
#include "app/about_dialog_template.h"
#include "app/trend_dialog_template.h"
#include "../../support/passive_sink.h"
#include "dialog_checks.h"
#include "panel/control_ids.h"
#include "panel/control_table.h"
#include "platform/win32/ui_win32.h"
#include "program_window.h"

namespace {

using e2e::WaitUntil;
using win32_ui_test::Utf8;

// Set in a child run: the face its dialogs must be drawn in (or kAnyJapaneseFace), the dpi it
// must run at, and a file it makes once its checks have run.
constexpr wchar_t kExpectedFaceVariable[] = L"PORVIK_EXPECTED_DIALOG_FACE";
constexpr wchar_t kExpectedDpiVariable[] = L"PORVIK_EXPECTED_DPI";
constexpr wchar_t kRanMarkVariable[] = L"PORVIK_CHILD_RAN_MARK";
constexpr char kChildSuite[] = "InChildProcess";
// Any installed face made for Japanese text (a Shift-JIS face), whichever it is.
constexpr wchar_t kAnyJapaneseFace[] = L"(a Japanese face)";

constexpr wchar_t kSubstitutesKey[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
constexpr wchar_t kDialogFace[] = L"MS UI Gothic";
// Faces that Windows ships with every language. IPA's P Gothic stands in for them: its kana and
// kanji are a full em wide, as theirs are, and wider than the dialogs' own face's.
constexpr wchar_t kYuGothicUi[] = L"Yu Gothic UI";
constexpr wchar_t kMeiryoUi[] = L"Meiryo UI";
constexpr wchar_t kStandIn[] = L"IPAPGothic";

// The variable's value; nothing when it is missing or empty.
std::optional<std::wstring> Environment(const wchar_t* name) {
    wchar_t value[256];
    const DWORD length = GetEnvironmentVariableW(name, value, 256);
    if (length == 0 || length >= 256) {
        return std::nullopt;
    }
    return std::wstring(value, length);
}

std::u16string U16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

// ---- In the child process: the dialogs it builds ----

struct RunTimeText {
    int controlId;
    std::u16string_view text;
};

// What the program writes into the dialogs' controls while it runs.
constexpr RunTimeText kMainRunTimeTexts[] = {
    {IDC_STATUS, u"VID:0x04D8 / PID:0x003F"},
    {IDC_STATUS, u"Non Connections"},
    {IDC_CONT_HIDE, u"連続表示"},
};
constexpr RunTimeText kTrendRunTimeTexts[] = {{IDC_TREND_PAUSE, u"再開"}};

std::wstring FaceOf(HWND window) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfFaceName;
}

bool IsJapaneseFace(const std::wstring& face) {
    if (face.empty() || face.size() >= LF_FACESIZE) {
        return false;
    }
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    face.copy(wanted.lfFaceName, face.size());
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(
        screen, &wanted,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
            *reinterpret_cast<bool*>(found) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The width of a control that its text may take: a push button's frame and a list's drop button
// are not the text's.
int RoomForText(HWND control, const afx::ControlSpec& spec) {
    RECT client{};
    GetClientRect(control, &client);
    const int edge = GetSystemMetrics(SM_CXEDGE);
    const std::uint32_t buttonType = spec.style & afx::win::kBsTypeMask;
    if (spec.controlClass == afx::ControlClass::ComboBox) {
        return client.right - GetSystemMetrics(SM_CXVSCROLL) - 2 * edge;
    }
    if (spec.controlClass == afx::ControlClass::Button &&
        (buttonType == afx::win::kBsPushButton || buttonType == afx::win::kBsDefPushButton ||
         (spec.style & afx::win::kBsPushLike) != 0)) {
        return client.right - 2 * edge;
    }
    return client.right;
}

// The text fits on one line of the control, in the control's own font, and every character of it
// has a glyph in that font.
void ExpectWhole(HWND control, const afx::ControlSpec& spec, std::u16string_view text) {
    const std::wstring wide(text.begin(), text.end());
    const int length = static_cast<int>(wide.size());
    HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT extent{};
    DrawTextW(dc, wide.c_str(), length, &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    std::vector<WORD> glyphs(wide.size());
    GetGlyphIndicesW(dc, wide.c_str(), length, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);

    const int room = RoomForText(control, spec);
    EXPECT_LE(extent.right, room) << "\"" << Utf8(text) << "\" takes " << extent.right
                                  << " px of control " << spec.id << ", which has " << room;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_NE(glyphs[i], 0xFFFF)
            << "no glyph for '" << Utf8(text.substr(i, 1)) << "' of \"" << Utf8(text) << "\"";
    }
}

void ExpectEveryLabelWhole(const afx::DialogSpec& spec, std::span<const RunTimeText> runTime,
                           const std::wstring& face) {
    SCOPED_TRACE(Utf8(spec.caption));
    test_support::PassiveSink sink;
    win32::ModelessDialog dialog(spec, sink);
    ASSERT_NE(dialog.Handle(), nullptr);
    const std::wstring shown = FaceOf(dialog.Handle());
    if (face == kAnyJapaneseFace) {
        EXPECT_TRUE(IsJapaneseFace(shown)) << "the dialog's face \"" << Utf8(U16(shown)) << "\"";
    } else {
        EXPECT_EQ(Utf8(U16(shown)), Utf8(U16(face))) << "the dialog's face";
    }
    const std::vector<HWND> controls = win32_ui_test::ControlsInTemplateOrder(dialog.Handle());
    ASSERT_EQ(controls.size(), spec.controls.size());
    for (std::size_t index = 0; index < controls.size(); ++index) {
        const afx::ControlSpec& control = spec.controls[index];
        std::vector<std::u16string_view> texts;
        // The status line's template text never shows: the first data exchange replaces it.
        if (control.iconResource == 0 && !control.text.empty() && control.id != IDC_STATUS) {
            texts.push_back(control.text);
        }
        for (const afx::InitialListItems& list : spec.initialListItems) {
            if (list.controlId == control.id) {
                texts.insert(texts.end(), list.items.begin(), list.items.end());
            }
        }
        for (const RunTimeText& extra : runTime) {
            if (extra.controlId == control.id) {
                texts.push_back(extra.text);
            }
        }
        for (std::u16string_view text : texts) {
            ExpectWhole(controls[index], control, text);
        }
    }
}

TEST(InChildProcess, EveryLabelIsWholeInTheChosenFace) {
    const std::optional<std::wstring> face = Environment(kExpectedFaceVariable);
    const std::optional<std::wstring> expectedDpi = Environment(kExpectedDpiVariable);
    const std::optional<std::wstring> ranMark = Environment(kRanMarkVariable);
    ASSERT_TRUE(face && expectedDpi && ranMark) << "not started as a child run";
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpi, std::stoi(*expectedDpi)) << "the child does not run at the setting's dpi";
    SCOPED_TRACE("face \"" + Utf8(U16(*face)) + "\" at " + std::to_string(dpi) + " dpi");
    ExpectEveryLabelWhole(panel::MainDialogSpec(), kMainRunTimeTexts, *face);
    ExpectEveryLabelWhole(AboutDialogSpec(), {}, *face);
    ExpectEveryLabelWhole(TrendDialogSpec(), kTrendRunTimeTexts, *face);
    CloseHandle(
        CreateFileW(ranMark->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// ---- In the test process: the settings, the child runs and the trend window ----

class RegistryKey {
  public:
    RegistryKey(HKEY root, const wchar_t* path) {
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                                  nullptr),
                  ERROR_SUCCESS)
            << "cannot open " << Utf8(U16(path));
    }
    ~RegistryKey() { RegCloseKey(key_); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    void SetDword(const wchar_t* name, DWORD value) {
        EXPECT_EQ(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  ERROR_SUCCESS)
            << "cannot set " << Utf8(U16(name));
    }
    // Sets the text, or removes the value when there is none.
    void SetText(const wchar_t* name, const std::optional<std::wstring>& text) {
        if (!text) {
            const LONG removed = RegDeleteValueW(key_, name);
            EXPECT_TRUE(removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND)
                << "cannot remove " << Utf8(U16(name));
            return;
        }
        EXPECT_EQ(
            RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                           static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS)
            << "cannot set " << Utf8(U16(name));
    }
    std::optional<std::wstring> Text(const wchar_t* name) const {
        wchar_t value[256] = {};
        DWORD size = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            return std::nullopt;
        }
        return std::wstring(value);
    }

  private:
    HKEY key_ = nullptr;
};

struct Setting {
    const char* name;
    int dpi;
    bool dialogFaceInstalled;
    const wchar_t* otherFace;     // one of the shipped faces, installed too; or none
    const wchar_t* expectedFace;  // or kAnyJapaneseFace
    // Whether the system's dialog face, and so its message font, is the Japanese stand-in, as
    // the prefix is made; otherwise Wine's own, without Japanese glyphs, as in a fresh prefix.
    bool japaneseMessageFont = true;
};

void PrintTo(const Setting& setting, std::ostream* out) {
    *out << setting.name;
}

// A test that changes the prefix's settings and gives back its own when the suite ends.
class PrefixSettingsTest : public e2e::ProgramWindowTest {
  protected:
    // The prefix's script gives "MS UI Gothic" the stand-in that it gives the system's dialog
    // faces, of which no setting changes "MS Shell Dlg 2": that one is read, so that a run cut
    // short leaves nothing lost.
    static void SetUpTestSuite() {
        dialogFaceStandIn_ =
            RegistryKey(HKEY_LOCAL_MACHINE, kSubstitutesKey).Text(L"MS Shell Dlg 2");
    }
    static void TearDownTestSuite() { Apply({"as made", 96, true, nullptr, nullptr}); }
    void SetUp() override {
        ASSERT_TRUE(dialogFaceStandIn_.has_value())
            << "the prefix has no stand-in for MS UI Gothic";
    }

    static void Apply(const Setting& setting) {
        // The scale is kept for the user and for the machine: both are set.
        RegistryKey(HKEY_CURRENT_USER, L"Control Panel\\Desktop")
            .SetDword(L"LogPixels", setting.dpi);
        RegistryKey(HKEY_LOCAL_MACHINE,
                    L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts")
            .SetDword(L"LogPixels", setting.dpi);
        RegistryKey substitutes(HKEY_LOCAL_MACHINE, kSubstitutesKey);
        substitutes.SetText(kDialogFace,
                            setting.dialogFaceInstalled ? dialogFaceStandIn_ : std::nullopt);
        substitutes.SetText(L"MS Shell Dlg",
                            setting.japaneseMessageFont ? dialogFaceStandIn_ : std::nullopt);
        for (const wchar_t* face : {kYuGothicUi, kMeiryoUi}) {
            const bool installed =
                setting.otherFace != nullptr && wcscmp(setting.otherFace, face) == 0;
            substitutes.SetText(face,
                                installed ? std::optional<std::wstring>(kStandIn) : std::nullopt);
        }
    }

    // This program again, in a process that starts with the setting, running only the checks of
    // the dialogs; false when they failed or did not run.
    static bool ChildChecksPass(const Setting& setting) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=" +
                                   std::wstring(kChildSuite, kChildSuite + sizeof kChildSuite - 1) +
                                   L".*";
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        const std::wstring ranMark = std::wstring(folder) + L"porvik-scale-child-ran";
        DeleteFileW(ranMark.c_str());
        SetEnvironmentVariableW(kExpectedFaceVariable, setting.expectedFace);
        SetEnvironmentVariableW(kExpectedDpiVariable, std::to_wstring(setting.dpi).c_str());
        SetEnvironmentVariableW(kRanMarkVariable, ranMark.c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                            nullptr, nullptr, &startup, &child) != FALSE;
        for (const wchar_t* variable :
             {kExpectedFaceVariable, kExpectedDpiVariable, kRanMarkVariable}) {
            SetEnvironmentVariableW(variable, nullptr);
        }
        if (!started) {
            ADD_FAILURE() << "cannot start the child run, error " << GetLastError();
            return false;
        }
        DWORD exitCode = 1;
        if (WaitForSingleObject(child.hProcess, 60'000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(child.hProcess, &exitCode);
        } else {
            TerminateProcess(child.hProcess, 1);
        }
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        const bool ran = GetFileAttributesW(ranMark.c_str()) != INVALID_FILE_ATTRIBUTES;
        DeleteFileW(ranMark.c_str());
        EXPECT_TRUE(ran) << "the child run checked nothing";
        return exitCode == 0 && ran;
    }

    static inline std::optional<std::wstring> dialogFaceStandIn_;
};

class DisplayScaleTest : public PrefixSettingsTest,
                         public ::testing::WithParamInterface<Setting> {};

TEST_P(DisplayScaleTest, EveryLabelOfEveryDialogIsWhole) {
    Apply(GetParam());
    EXPECT_TRUE(ChildChecksPass(GetParam())) << "see the child run's failures above";
}

constexpr Setting kDpi96{"Dpi96", 96, true, kYuGothicUi, kDialogFace};
constexpr Setting kDpi120{"Dpi120", 120, true, nullptr, kDialogFace};
constexpr Setting kDpi144{"Dpi144", 144, true, nullptr, kDialogFace};
constexpr Setting kDpi192{"Dpi192", 192, true, nullptr, kDialogFace};
// As on Windows 10 and 11 outside Japan, without the Japanese supplemental fonts.
constexpr Setting kDpi96YuGothicUi{"Dpi96YuGothicUi", 96, false, kYuGothicUi, kYuGothicUi};
constexpr Setting kDpi120YuGothicUi{"Dpi120YuGothicUi", 120, false, kYuGothicUi, kYuGothicUi};
constexpr Setting kDpi144YuGothicUi{"Dpi144YuGothicUi", 144, false, kYuGothicUi, kYuGothicUi};
constexpr Setting kDpi192YuGothicUi{"Dpi192YuGothicUi", 192, false, kYuGothicUi, kYuGothicUi};
constexpr Setting kDpi96MeiryoUi{"Dpi96MeiryoUi", 96, false, kMeiryoUi, kMeiryoUi};
// None of the faces looked for first, and Wine's own message font, as in a fresh prefix, which
// has no glyphs for the labels: a face made for Japanese text instead.
constexpr Setting kDpi96NoListedFace{"Dpi96NoListedFace", 96,   false, nullptr,
                                     kAnyJapaneseFace,    false};
constexpr Setting kDpi192NoListedFace{"Dpi192NoListedFace", 192,  false, nullptr,
                                      kAnyJapaneseFace,     false};

std::string SettingName(const ::testing::TestParamInfo<Setting>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Settings, DisplayScaleTest,
                         ::testing::Values(kDpi96, kDpi120, kDpi144, kDpi192, kDpi96YuGothicUi,
                                           kDpi120YuGothicUi, kDpi144YuGothicUi, kDpi192YuGothicUi,
                                           kDpi96MeiryoUi, kDpi96NoListedFace, kDpi192NoListedFace),
                         SettingName);

// Dark enough to be a label's ink: neither the background, the grid, the trace nor the
// antialiased fringe of a glyph.
bool IsInk(const RGBQUAD& pixel) {
    return pixel.rgbRed < 128 && pixel.rgbGreen < 128 && pixel.rgbBlue < 128;
}

bool IsBackground(const RGBQUAD& pixel) {
    return pixel.rgbRed == 255 && pixel.rgbGreen == 255 && pixel.rgbBlue == 255;
}

int InkIn(const e2e::Screenshot& shot, int left, int right, int top, int bottom) {
    int ink = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            ink += IsInk(shot.At(x, y)) ? 1 : 0;
        }
    }
    return ink;
}

class TrendPictureTest : public PrefixSettingsTest,
                         public ::testing::WithParamInterface<Setting> {};

// PorvikDemo.exe's trend window at 100 %, 150 % and 200 %, in the dialogs' face and in a wider
// one: the axis labels ("1000" on the left, "5 V" on the right) are drawn, and none reaches the
// window's left or right edge.
TEST_P(TrendPictureTest, AxisLabelsStayInsideTheWindow) {
    const int dpi = GetParam().dpi;
    Apply(GetParam());
    ASSERT_NO_FATAL_FAILURE(StartProgram(PORVIK_DEMO_EXE));
    const HWND trend = OpenTrendWindow();
    ASSERT_NE(trend, nullptr) << "no trend window";
    // Wholly on the screen, which at 200 % it is not beside the main dialog, and drawn there.
    SetWindowPos(trend, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(trend, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT status{};
    GetWindowRect(GetDlgItem(trend, IDC_TREND_RECORD_STATUS), &status);
    MapWindowPoints(nullptr, trend, reinterpret_cast<POINT*>(&status), 2);

    // A label that touches the frame reads as cut off: each keeps this far from it.
    const int clearance = drawing::ScaleToDpi(2, dpi);
    e2e::Screenshot shot;
    int leftInk = 0;
    int rightInk = 0;
    ASSERT_TRUE(WaitUntil([&] {
        shot = e2e::CaptureClientArea(trend);
        // Below the time axis's labels the picture is its white background once drawn.
        if (shot.pixels.empty() || !IsBackground(shot.At(shot.width / 2, shot.height - 1))) {
            return false;
        }
        const int eighth = shot.width / 8;
        leftInk = InkIn(shot, clearance, eighth, status.bottom, shot.height);
        rightInk =
            InkIn(shot, shot.width - eighth, shot.width - clearance, status.bottom, shot.height);
        return leftInk > 0 && rightInk > 0;
    })) << "no picture with labels at its sides (left "
        << leftInk << ", right " << rightInk << " dark pixels)";
    EXPECT_EQ(InkIn(shot, 0, clearance, status.bottom, shot.height), 0)
        << "a label reaches the left edge";
    EXPECT_EQ(InkIn(shot, shot.width - clearance, shot.width, status.bottom, shot.height), 0)
        << "a label reaches the right edge";
    CloseWithEndButtonAndExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Scales, TrendPictureTest,
                         ::testing::Values(kDpi96, kDpi144, kDpi192, kDpi144YuGothicUi,
                                           kDpi192YuGothicUi),
                         SettingName);

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The dialogs' checks run only in the child processes that a setting starts.
    if (!Environment(kExpectedFaceVariable)) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += filter.find('-') == std::string::npos ? "-" : ":";
        GTEST_FLAG_SET(filter, filter + kChildSuite + ".*");
    }
    return RUN_ALL_TESTS();
}
