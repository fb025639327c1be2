#include "panel/pin_controls.h"

#include "afx/dialog.h"
#include "panel/pins.h"

namespace panel {

namespace w = afx::win;

const Pin* PinOfDirection(int directionId) {
    for (const Pin& pin : kPins) {
        if (pin.direction == directionId) {
            return &pin;
        }
    }
    return nullptr;
}

namespace {

bool IsChecked(const afx::CDialog& dialog, int id) {
    return dialog.IsDlgButtonChecked(id) == w::kBstChecked;
}

int BitIfChecked(const afx::CDialog& dialog, int id, int bit) {
    return IsChecked(dialog, id) ? (1 << bit) : 0;
}

}  // namespace

PortSetupBytes ReadPortSetup(const afx::CDialog& dialog) {
    PortSetupBytes bytes{0, 0, 0};
    for (const Pin& pin : kPins) {
        if (pin.port == Port::B) {
            bytes.portBDirections |= BitIfChecked(dialog, pin.direction, pin.bit);
            bytes.portBPullUps |= BitIfChecked(dialog, pin.pullUp, pin.bit);
        } else {
            bytes.portCDirections |= BitIfChecked(dialog, pin.direction, pin.bit);
        }
    }
    return bytes;
}

PortLevelBytes ReadPortLevels(const afx::CDialog& dialog) {
    PortLevelBytes bytes{0, 0};
    for (const Pin& pin : kPins) {
        (pin.port == Port::B ? bytes.portBLevels : bytes.portCLevels) |=
            BitIfChecked(dialog, pin.level, pin.bit);
    }
    return bytes;
}

void ApplyDirectionRule(afx::CDialog& dialog, int directionId) {
    if (const Pin* pin = PinOfDirection(directionId)) {
        dialog.EnableDlgItem(pin->level, !IsChecked(dialog, directionId));
    }
}

void ResetPinControls(afx::CDialog& dialog) {
    for (Port port : {Port::B, Port::C}) {
        for (const Pin& pin : kPins) {
            if (pin.port == port) {
                dialog.EnableDlgItem(pin.level, false);
            }
        }
        for (const Pin& pin : kPins) {
            if (pin.port == port) {
                dialog.CheckDlgButton(pin.level, w::kBstUnchecked);
            }
        }
        for (const Pin& pin : kPins) {
            if (pin.port == port) {
                dialog.CheckDlgButton(pin.direction, w::kBstChecked);
            }
        }
        for (const Pin& pin : kPins) {
            if (pin.port == port && pin.pullUp != 0) {
                dialog.CheckDlgButton(pin.pullUp, w::kBstUnchecked);
            }
        }
    }
    dialog.EnableDlgItem(IDC_ADC_IN, false);
    dialog.SetDlgItemText(IDC_ADC_VALUE, u"");
}

std::vector<std::pair<int, int>> ReportedLevelChecks(int portBDirections, int portCDirections,
                                                     int portBLevels, int portCLevels) {
    std::vector<std::pair<int, int>> checks;
    for (const Pin& pin : kPins) {
        const bool isB = pin.port == Port::B;
        const int directions = isB ? portBDirections : portCDirections;
        const int levels = isB ? portBLevels : portCLevels;
        if (directions & (1 << pin.bit)) {
            checks.emplace_back(pin.level,
                                (levels & (1 << pin.bit)) ? w::kBstChecked : w::kBstUnchecked);
        }
    }
    return checks;
}

}  // namespace panel
