/*
 * Numbers the main dialog's controls, so that the control table, the pin table and the dialog's
 * code mean the same control by the same value. The values must differ from one another, since a
 * lookup by ID stops at the first match. kPins names each pin's IDs one by one, so no code there
 * computes an ID from a pin number.
 */
#pragma once

// Control identifiers of the main dialog. IDOK (1) is "Bootloader" and IDCANCEL (2) is "終了".

// Level of RB4-RB7, RC0-RC7 (checked = high)
inline constexpr int IDC_RB4 = 1000;
inline constexpr int IDC_RB5 = 1001;
inline constexpr int IDC_RB6 = 1002;
inline constexpr int IDC_RB7 = 1003;
// Direction of RB4-RB7 (checked = input)
inline constexpr int IDC_TRISB4 = 1004;
inline constexpr int IDC_TRISB5 = 1005;
inline constexpr int IDC_TRISB6 = 1006;
inline constexpr int IDC_TRISB7 = 1007;
// Pull-up of RB4-RB7
inline constexpr int IDC_WPUB4 = 1008;
inline constexpr int IDC_WPUB5 = 1009;
inline constexpr int IDC_WPUB6 = 1010;
inline constexpr int IDC_WPUB7 = 1011;
// The levels of port C come after port B's three groups, so the step from RB4 to RC0 is 12, not 4.
inline constexpr int IDC_RC0 = 1012;
inline constexpr int IDC_RC1 = 1013;
inline constexpr int IDC_RC2 = 1014;
inline constexpr int IDC_RC3 = 1015;
inline constexpr int IDC_RC4 = 1016;
inline constexpr int IDC_RC5 = 1017;
inline constexpr int IDC_RC6 = 1018;
inline constexpr int IDC_RC7 = 1019;
// Direction of RC0-RC7 (checked = input)
inline constexpr int IDC_TRISC0 = 1020;
inline constexpr int IDC_TRISC1 = 1021;
inline constexpr int IDC_TRISC2 = 1022;
inline constexpr int IDC_TRISC3 = 1023;
inline constexpr int IDC_TRISC4 = 1024;
inline constexpr int IDC_TRISC5 = 1025;
inline constexpr int IDC_TRISC6 = 1026;
inline constexpr int IDC_TRISC7 = 1027;
inline constexpr int IDC_LOG = 1028;
inline constexpr int IDC_STATUS = 1029;
inline constexpr int IDC_LOG_SCROLL = 1030;
inline constexpr int IDC_PORT_OUT = 1031;
inline constexpr int IDC_PORT_IN = 1032;
inline constexpr int IDC_ADC_CHANNEL = 1033;
inline constexpr int IDC_PORT_SETUP = 1034;
inline constexpr int IDC_ADC_IN = 1035;
// 1036 is left out, so the values are not one unbroken run.
inline constexpr int IDC_ADC_VALUE = 1037;
inline constexpr int IDC_CONT_PORT = 1038;
inline constexpr int IDC_CONT_ADC = 1039;
inline constexpr int IDC_CONT_END = 1040;
inline constexpr int IDC_CONT_HIDE = 1041;
