// Resource identifiers shared by the resource script and the program.
#pragma once

#define IDM_ABOUTBOX 0x0010
#define IDM_ADCTREND 0x0020
// The board menu's items, one system command every 0x10 from here.
#define IDM_BOARD_FIRST 0x0100
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_PORVIK_DIALOG 102
#define IDD_PERMISSION_NOTICE 103
#define IDD_ADCTREND 104
#define IDR_MAINFRAME 128
