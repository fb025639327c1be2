#pragma once

#include <utility>
#include <vector>

#include "protocol/board_pins.h"

namespace afx {
class CDialog;
}

namespace panel {

// The checkboxes read into port bytes; only the fully checked state sets a bit.
protocol::PortSetup ReadPortSetup(const afx::CDialog& dialog);
protocol::PortLevels ReadPortLevels(const afx::CDialog& dialog);

// A pin's level checkbox is usable exactly while its direction checkbox says output.
void ApplyDirectionRule(afx::CDialog& dialog, int directionId);

// Every pin an input without pull-up, its level low and locked; the ADC read button disabled and
// the ADC value emptied. Direction and pull-up checkboxes keep their enabled state.
void ResetPinControls(afx::CDialog& dialog);

// The level checkboxes to set from reported levels: only pins that the board reports as inputs.
std::vector<std::pair<int, int>> ReportedLevelChecks(int portBDirections, int portCDirections,
                                                     int portBLevels, int portCLevels);

}  // namespace panel
