#pragma once

#include <array>

#include "panel/control_ids.h"
#include "protocol/board_pins.h"

namespace panel {

// One pin of the board and its checkboxes; pullUp is 0 for a pin without one.
struct Pin {
    protocol::BoardPin board;
    int level;
    int direction;
    int pullUp;
};

inline constexpr std::array<Pin, 12> kPins = {{
    {protocol::kBoardPins[0], IDC_RB4, IDC_TRISB4, IDC_WPUB4},
    {protocol::kBoardPins[1], IDC_RB5, IDC_TRISB5, IDC_WPUB5},
    {protocol::kBoardPins[2], IDC_RB6, IDC_TRISB6, IDC_WPUB6},
    {protocol::kBoardPins[3], IDC_RB7, IDC_TRISB7, IDC_WPUB7},
    {protocol::kBoardPins[4], IDC_RC0, IDC_TRISC0, 0},
    {protocol::kBoardPins[5], IDC_RC1, IDC_TRISC1, 0},
    {protocol::kBoardPins[6], IDC_RC2, IDC_TRISC2, 0},
    {protocol::kBoardPins[7], IDC_RC3, IDC_TRISC3, 0},
    {protocol::kBoardPins[8], IDC_RC4, IDC_TRISC4, 0},
    {protocol::kBoardPins[9], IDC_RC5, IDC_TRISC5, 0},
    {protocol::kBoardPins[10], IDC_RC6, IDC_TRISC6, 0},
    {protocol::kBoardPins[11], IDC_RC7, IDC_TRISC7, 0},
}};

// The pin whose direction checkbox has this id, or nullptr.
const Pin* PinOfDirection(int directionId);
// The checkboxes of a board pin, or nullptr.
const Pin* PinOfBoardPin(const protocol::BoardPin& boardPin);

}  // namespace panel
