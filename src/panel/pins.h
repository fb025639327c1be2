#pragma once

#include <array>

#include "panel/control_ids.h"

namespace panel {

enum class Port { B, C };

// One pin of the panel and its checkboxes; pullUp is 0 for a pin without one.
struct Pin {
    Port port;
    int bit;
    int level;
    int direction;
    int pullUp;
};

inline constexpr std::array<Pin, 12> kPins = {{
    {Port::B, 4, IDC_RB4, IDC_TRISB4, IDC_WPUB4},
    {Port::B, 5, IDC_RB5, IDC_TRISB5, IDC_WPUB5},
    {Port::B, 6, IDC_RB6, IDC_TRISB6, IDC_WPUB6},
    {Port::B, 7, IDC_RB7, IDC_TRISB7, IDC_WPUB7},
    {Port::C, 0, IDC_RC0, IDC_TRISC0, 0},
    {Port::C, 1, IDC_RC1, IDC_TRISC1, 0},
    {Port::C, 2, IDC_RC2, IDC_TRISC2, 0},
    {Port::C, 3, IDC_RC3, IDC_TRISC3, 0},
    {Port::C, 4, IDC_RC4, IDC_TRISC4, 0},
    {Port::C, 5, IDC_RC5, IDC_TRISC5, 0},
    {Port::C, 6, IDC_RC6, IDC_TRISC6, 0},
    {Port::C, 7, IDC_RC7, IDC_TRISC7, 0},
}};

// The pin whose direction checkbox has this id, or nullptr.
const Pin* PinOfDirection(int directionId);

}  // namespace panel
