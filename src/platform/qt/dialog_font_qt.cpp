/*
 * Registers the bundled font file with Qt and builds a dialog's font from its template.
 */
#include "platform/qt/dialog_font_qt.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QString>

namespace qtui {

bool LoadDerivedUiFont() {
    const QString file =
        QCoreApplication::applicationDirPath() + "/../share/porvik/porvik-ui-gothic.ttf";
    return QFontDatabase::addApplicationFont(file) >= 0;
}

QFont DialogFont(const afx::DialogSpec& spec) {
    constexpr int kPointsPerInch = 72;
    constexpr int kDotsPerInch = 96;
    QFont font;
    font.setFamilies({QString::fromUtf16(spec.fontName.data(), spec.fontName.size()),
                      kDerivedUiFontFamily, "IPAPGothic", "IPAGothic"});
    // Half the divisor is added to round to the nearest pixel: 9 points give (864 + 36) / 72,
    // which is cut to 12.
    font.setPixelSize((spec.fontPointSize * kDotsPerInch + kPointsPerInch / 2) / kPointsPerInch);
    return font;
}

}  // namespace qtui
