#pragma once

// The window system's message numbers, style bits and codes, spelled as the platform spells
// them and with its values, so that portable code and both backends speak one language.
// Kept in a namespace of our own: <windows.h> defines the same names as macros.

#include <cstdint>

namespace afx::win {

// Messages
inline constexpr unsigned kWmDestroy = 0x0002;
inline constexpr unsigned kWmSize = 0x0005;
inline constexpr unsigned kWmPaint = 0x000F;
inline constexpr unsigned kWmClose = 0x0010;
inline constexpr unsigned kWmEraseBkgnd = 0x0014;
inline constexpr unsigned kWmEndSession = 0x0016;
inline constexpr unsigned kWmShowWindow = 0x0018;
inline constexpr unsigned kWmQueryDragIcon = 0x0037;
inline constexpr unsigned kWmIconEraseBkgnd = 0x0027;
inline constexpr unsigned kWmSetIcon = 0x0080;
inline constexpr unsigned kWmInitDialog = 0x0110;
inline constexpr unsigned kWmCommand = 0x0111;
inline constexpr unsigned kWmSysCommand = 0x0112;
inline constexpr unsigned kWmTimer = 0x0113;
inline constexpr unsigned kWmDpiChanged = 0x02E0;
inline constexpr unsigned kWmApp = 0x8000;

// Notification codes carried in the high word of WM_COMMAND's wParam
inline constexpr unsigned kBnClicked = 0;
inline constexpr unsigned kCbnCloseUp = 8;

// Dialog results and standard ids
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdStatic = -1;

// Why a window is shown or hidden (kWmShowWindow's lParam; 0 for a show or hide of its own)
inline constexpr int kSwParentClosing = 1;
inline constexpr int kSwParentOpening = 3;

// System commands
inline constexpr unsigned kScClose = 0xF060;
inline constexpr unsigned kScMinimize = 0xF020;
inline constexpr unsigned kScRestore = 0xF120;

// Menu flags
inline constexpr unsigned kMfString = 0x0000;
inline constexpr unsigned kMfSeparator = 0x0800;

// Common-control classes
inline constexpr std::uint32_t kIccWin95Classes = 0x00FF;

// System metrics
inline constexpr int kSmCxIcon = 11;
inline constexpr int kSmCyIcon = 12;

// Check states
inline constexpr int kBstUnchecked = 0;
inline constexpr int kBstChecked = 1;
inline constexpr int kBstIndeterminate = 2;

// Combo box
inline constexpr int kCbErr = -1;

// Icons
inline constexpr int kIconSmall = 0;
inline constexpr int kIconBig = 1;

// Window styles
inline constexpr std::uint32_t kWsPopup = 0x80000000u;
inline constexpr std::uint32_t kWsChild = 0x40000000u;
inline constexpr std::uint32_t kWsMinimizeBox = 0x00020000u;
inline constexpr std::uint32_t kWsVisible = 0x10000000u;
inline constexpr std::uint32_t kWsDisabled = 0x08000000u;
inline constexpr std::uint32_t kWsCaption = 0x00C00000u;
inline constexpr std::uint32_t kWsBorder = 0x00800000u;
inline constexpr std::uint32_t kWsVScroll = 0x00200000u;
inline constexpr std::uint32_t kWsHScroll = 0x00100000u;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000u;
inline constexpr std::uint32_t kWsThickFrame = 0x00040000u;
inline constexpr std::uint32_t kWsClipChildren = 0x02000000u;
inline constexpr std::uint32_t kWsGroup = 0x00020000u;
inline constexpr std::uint32_t kWsTabStop = 0x00010000u;
inline constexpr std::uint32_t kWsExAppWindow = 0x00040000u;

// Dialog styles
inline constexpr std::uint32_t kDsSetFont = 0x0040u;
inline constexpr std::uint32_t kDsModalFrame = 0x0080u;
inline constexpr std::uint32_t kDsShellFont = 0x0048u;  // DS_SETFONT | DS_FIXEDSYS

// Button styles
inline constexpr std::uint32_t kBsPushButton = 0x0000u;
inline constexpr std::uint32_t kBsDefPushButton = 0x0001u;
inline constexpr std::uint32_t kBsAutoCheckBox = 0x0003u;
inline constexpr std::uint32_t kBsGroupBox = 0x0007u;
inline constexpr std::uint32_t kBsTypeMask = 0x000Fu;
inline constexpr std::uint32_t kBsPushLike = 0x1000u;

// Edit styles
inline constexpr std::uint32_t kEsLeft = 0x0000u;
inline constexpr std::uint32_t kEsMultiLine = 0x0004u;
inline constexpr std::uint32_t kEsAutoHScroll = 0x0080u;
inline constexpr std::uint32_t kEsReadOnly = 0x0800u;
inline constexpr std::uint32_t kEsWantReturn = 0x1000u;

// Static styles
inline constexpr std::uint32_t kSsLeft = 0x0000u;
inline constexpr std::uint32_t kSsIcon = 0x0003u;
inline constexpr std::uint32_t kSsNoPrefix = 0x0080u;

// Combo box styles
inline constexpr std::uint32_t kCbsDropDownList = 0x0003u;

// Scroll bar styles
inline constexpr std::uint32_t kSbsVert = 0x0001u;

}  // namespace afx::win
