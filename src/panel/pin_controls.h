#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "panel/pins.h"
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

// Level checkboxes to set, (checkbox, state) each, at most one a pin; kept in place rather than
// on the heap, since the reader makes a set of them for every reply.
class LevelChecks {
  public:
    void Add(int checkbox, int state) { m_checks[m_count++] = {checkbox, state}; }
    std::span<const std::pair<int, int>> Checks() const { return {m_checks.data(), m_count}; }

  private:
    std::array<std::pair<int, int>, kPins.size()> m_checks{};
    std::size_t m_count = 0;
};

// The level checkboxes to set from reported levels: only pins that the board reports as inputs.
LevelChecks ReportedLevelChecks(int portBDirections, int portCDirections, int portBLevels,
                                int portCLevels);

}  // namespace panel
