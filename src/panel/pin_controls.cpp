/*
 * Translates between the pin checkboxes of the dialog and the port values of the protocol, in both
 * directions. Each function walks kPins, which links a board pin to its checkbox IDs, so a pin
 * added there is covered here too. The checkboxes themselves hold the state; nothing is cached
 * between calls.
 */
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

const Pin* PinOfBoardPin(const protocol::BoardPin& boardPin) {
    for (const Pin& pin : kPins) {
        // The name alone identifies a pin, so names in the board table must be unique.
        if (pin.board.name == boardPin.name) {
            return &pin;
        }
    }
    return nullptr;
}

namespace {

bool IsChecked(const afx::CDialog& dialog, int id) {
    return dialog.IsDlgButtonChecked(id) == w::kBstChecked;
}

}  // namespace

protocol::PortSetup ReadPortSetup(const afx::CDialog& dialog) {
    protocol::PortSetup setup;
    for (const Pin& pin : kPins) {
        // Pins of port C have 0 here, and the test comes first so that the dialog is never asked
        // about a control 0.
        const bool pullUp = pin.pullUp != 0 && IsChecked(dialog, pin.pullUp);
        setup = protocol::WithPinSetup(setup, pin.board, IsChecked(dialog, pin.direction), pullUp);
    }
    return setup;
}

protocol::PortLevels ReadPortLevels(const afx::CDialog& dialog) {
    protocol::PortLevels levels;
    for (const Pin& pin : kPins) {
        levels = protocol::WithPinLevel(levels, pin.board, IsChecked(dialog, pin.level));
    }
    return levels;
}

void ApplyDirectionRule(afx::CDialog& dialog, int directionId) {
    if (const Pin* pin = PinOfDirection(directionId)) {
        // An ID that is no direction checkbox finds no pin and changes nothing.
        dialog.EnableDlgItem(pin->level, !IsChecked(dialog, directionId));
    }
}

// Setting a check from code sends no click, so the direction rule does not run by itself; the
// levels are locked explicitly to match the input direction set below.
void ResetPinControls(afx::CDialog& dialog) {
    for (protocol::Port port : {protocol::Port::B, protocol::Port::C}) {
        for (const Pin& pin : kPins) {
            if (pin.board.port == port) {
                dialog.EnableDlgItem(pin.level, false);
            }
        }
        for (const Pin& pin : kPins) {
            if (pin.board.port == port) {
                dialog.CheckDlgButton(pin.level, w::kBstUnchecked);
            }
        }
        for (const Pin& pin : kPins) {
            if (pin.board.port == port) {
                dialog.CheckDlgButton(pin.direction, w::kBstChecked);
            }
        }
        for (const Pin& pin : kPins) {
            if (pin.board.port == port && pin.pullUp != 0) {
                dialog.CheckDlgButton(pin.pullUp, w::kBstUnchecked);
            }
        }
    }
    dialog.EnableDlgItem(IDC_ADC_IN, false);
    dialog.SetDlgItemText(IDC_ADC_VALUE, u"");
}

LevelChecks ReportedLevelChecks(int portBDirections, int portCDirections, int portBLevels,
                                int portCLevels) {
    LevelChecks checks;
    for (const Pin& pin : kPins) {
        // An output is skipped, so its checkbox keeps the level the user chose. With at most one
        // entry a pin, the set fits the array in LevelChecks, which is sized by kPins.
        if (protocol::PinBit(pin.board, portBDirections, portCDirections)) {
            checks.Add(pin.level, protocol::PinBit(pin.board, portBLevels, portCLevels)
                                      ? w::kBstChecked
                                      : w::kBstUnchecked);
        }
    }
    return checks;
}

}  // namespace panel
