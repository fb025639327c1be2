#include "platform/win32/dialog_font_win32.h"

#include <windows.h>

#include <functional>
#include <map>
#include <mutex>

namespace win32 {
namespace {

// Installed with every Windows 10 and 11 whatever its language, in the order tried; "MS UI
// Gothic" comes with the optional Japanese supplemental fonts outside Japan.
constexpr std::u16string_view kShippedJapaneseFaces[] = {u"Yu Gothic UI", u"Meiryo UI"};

bool FaceInstalled(HDC screen, std::u16string_view face) {
    if (face.empty() || face.size() >= LF_FACESIZE) {
        return false;
    }
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(reinterpret_cast<char16_t*>(wanted.lfFaceName), face.size());
    bool found = false;
    EnumFontFamiliesExW(
        screen, &wanted,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
            *reinterpret_cast<bool*>(found) = true;
            return 0;  // one is enough
        },
        reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// The first installed face made for Japanese text (a Shift-JIS face), which has glyphs for the
// dialogs' kana and kanji, a proportional one before one of fixed pitch, whose wide kana overrun
// labels laid out for a user-interface face; empty when there is none. The message font may have
// no such glyphs: under Wine, or on a Windows without the Japanese faces, it draws every Japanese
// label as empty boxes.
std::u16string FirstJapaneseFace(HDC screen) {
    struct Found {
        std::u16string proportional;
        std::u16string any;
    } found;
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    EnumFontFamiliesExW(
        screen, &wanted,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM foundFaces) -> int {
            if (font->lfFaceName[0] == L'@') {
                return 1;  // the same face turned for vertical text
            }
            Found& faces = *reinterpret_cast<Found*>(foundFaces);
            const std::u16string face = reinterpret_cast<const char16_t*>(font->lfFaceName);
            if (faces.any.empty()) {
                faces.any = face;
            }
            if ((font->lfPitchAndFamily & 0x3) == VARIABLE_PITCH) {
                faces.proportional = face;
                return 0;
            }
            return 1;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    return found.proportional.empty() ? found.any : found.proportional;
}

std::u16string MessageFontFace() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return u"MS Shell Dlg";  // the system's own alias for its dialog face
    }
    return reinterpret_cast<const char16_t*>(metrics.lfMessageFont.lfFaceName);
}

std::u16string ChooseDialogFace(std::u16string_view templateFace) {
    HDC screen = GetDC(nullptr);
    std::u16string chosen;
    if (FaceInstalled(screen, templateFace)) {
        chosen = templateFace;
    } else {
        for (std::u16string_view face : kShippedJapaneseFaces) {
            if (FaceInstalled(screen, face)) {
                chosen = face;
                break;
            }
        }
    }
    if (chosen.empty()) {
        chosen = FirstJapaneseFace(screen);
    }
    ReleaseDC(nullptr, screen);
    return chosen.empty() ? MessageFontFace() : chosen;
}

}  // namespace

const std::u16string& DialogFaceFor(std::u16string_view templateFace) {
    static std::mutex mutex;
    static std::map<std::u16string, std::u16string, std::less<>> chosen;
    std::lock_guard lock(mutex);
    auto found = chosen.find(templateFace);
    if (found == chosen.end()) {
        found = chosen.emplace(templateFace, ChooseDialogFace(templateFace)).first;
    }
    return found->second;
}

}  // namespace win32
