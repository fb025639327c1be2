/*
 * Describes the main dialog as constant data: position, size, style and text of its controls, and
 * the first contents of the ADC channel list. Small constexpr helpers fill in the size and style
 * that controls of one kind share, and MainDialogSpec ties the tables to the window's own caption,
 * font and style. The tables are built at compile time and last as long as the program, so a
 * window may keep pointers into them.
 */
#include "panel/control_table.h"

#include <array>

#include "../../res/resource.h"
#include "panel/control_ids.h"
#include "protocol/board_pins.h"

namespace panel {
namespace {

using afx::ControlClass;
using afx::ControlSpec;
namespace w = afx::win;

constexpr std::uint32_t kChild = w::kWsChild | w::kWsVisible;
// The tab-stop style lets the Tab key reach the control; labels and group boxes go without it.
constexpr std::uint32_t kPushButton = kChild | w::kBsPushButton | w::kWsTabStop;
// An auto checkbox flips its own state on a click, and the push-like style draws it as a button
// that stays down while checked.
constexpr std::uint32_t kToggle = kChild | w::kBsAutoCheckBox | w::kBsPushLike | w::kWsTabStop;
constexpr std::uint32_t kLabel = kChild | w::kSsLeft | w::kWsGroup;
constexpr std::uint32_t kGroupBox = kChild | w::kBsGroupBox;

// Positions and sizes are in dialog units, which follow the font, not in pixels. `extra` adds
// styles, such as disabled for the two ADC buttons, which have no channel to read at the start.
constexpr ControlSpec Button(int id, std::u16string_view text, short x, short y,
                             std::uint32_t extra = 0) {
    return {id, ControlClass::Button, text, x, y, 50, 14, kPushButton | extra};
}
// The 12-unit width equals the step between neighbouring pins, so the toggles touch: RB7 covers 26
// to 38 and RB6 starts at 38.
constexpr ControlSpec LevelToggle(int id, std::u16string_view text, short x, short y) {
    return {id, ControlClass::Button, text, x, y, 12, 14, kToggle};
}
// At 8 units wide it sits 2 units right of its level toggle's left edge to be centred under it:
// RB7 has its level at 26 and its direction at 28.
constexpr ControlSpec SmallToggle(int id, short x, short y) {
    return {id, ControlClass::Button, u"", x, y, 8, 10, kToggle};
}
constexpr ControlSpec Label(int id, std::u16string_view text, short x, short y, short cx) {
    return {id, ControlClass::Static, text, x, y, cx, 8, kLabel};
}

// The order is the tab order, so moving a row changes how the Tab key travels. Bit 7 stands
// leftmost, as in a written binary number, so x falls as the pin number rises. Group boxes and
// fixed labels share kIdStatic, hence a lookup by that ID cannot tell them apart; a control that
// code must reach needs an ID of its own.
constexpr std::array kControls = {
    Button(w::kIdCancel, u"終了", 186, 194),
    Button(IDC_PORT_SETUP, u"ポート設定", 186, 59),
    Button(IDC_PORT_OUT, u"ポート出力", 186, 76),
    Button(IDC_PORT_IN, u"ポート入力", 186, 93),
    ControlSpec{IDC_ADC_CHANNEL, ControlClass::ComboBox, u"", 188, 9, 48, 30,
                kChild | w::kCbsDropDownList | w::kWsVScroll | w::kWsTabStop},
    LevelToggle(IDC_RB4, u"4", 62, 21),
    LevelToggle(IDC_RB5, u"5", 50, 21),
    LevelToggle(IDC_RB6, u"6", 38, 21),
    LevelToggle(IDC_RB7, u"7", 26, 21),
    SmallToggle(IDC_TRISB4, 64, 37),
    SmallToggle(IDC_TRISB5, 52, 37),
    SmallToggle(IDC_TRISB6, 40, 37),
    SmallToggle(IDC_TRISB7, 28, 37),
    SmallToggle(IDC_WPUB4, 64, 48),
    SmallToggle(IDC_WPUB5, 52, 48),
    SmallToggle(IDC_WPUB6, 40, 48),
    SmallToggle(IDC_WPUB7, 28, 48),
    LevelToggle(IDC_RC0, u"0", 110, 76),
    LevelToggle(IDC_RC1, u"1", 98, 76),
    LevelToggle(IDC_RC2, u"2", 86, 76),
    LevelToggle(IDC_RC3, u"3", 74, 76),
    LevelToggle(IDC_RC4, u"4", 62, 76),
    LevelToggle(IDC_RC5, u"5", 50, 76),
    LevelToggle(IDC_RC6, u"6", 38, 76),
    LevelToggle(IDC_RC7, u"7", 26, 76),
    SmallToggle(IDC_TRISC0, 112, 95),
    SmallToggle(IDC_TRISC1, 100, 95),
    SmallToggle(IDC_TRISC2, 88, 95),
    SmallToggle(IDC_TRISC3, 76, 95),
    SmallToggle(IDC_TRISC4, 64, 95),
    SmallToggle(IDC_TRISC5, 52, 95),
    SmallToggle(IDC_TRISC6, 40, 95),
    SmallToggle(IDC_TRISC7, 28, 95),
    ControlSpec{w::kIdOk, ControlClass::Button, u"Bootloader", 136, 194, 50, 14,
                kChild | w::kBsDefPushButton | w::kWsTabStop},
    ControlSpec{w::kIdStatic, ControlClass::Button, u"PortB", 15, 9, 113, 53, kGroupBox},
    ControlSpec{w::kIdStatic, ControlClass::Button, u"PortC", 15, 66, 157, 46, kGroupBox},
    Label(w::kIdStatic, u"入力/出力", 80, 24, 32),
    Label(w::kIdStatic, u"入出力方向", 80, 38, 35),
    // Three labels are wider than MS UI Gothic needs, so that they fit in the faces Windows
    // ships everywhere (Yu Gothic UI, Meiryo UI), whose kana and kanji are a full em wide:
    // "プルアップ" as wide as the label above it (26 before), the status line 92 (82).
    Label(w::kIdStatic, u"プルアップ", 80, 49, 35),
    Label(w::kIdStatic, u"入力/出力", 128, 79, 32),
    Label(w::kIdStatic, u"入出力方向", 128, 96, 35),
    Label(IDC_STATUS, u"VID:0x%04X / PID:0x%04X   ", 15, 200, 92),
    Button(IDC_ADC_IN, u"ADC入力", 186, 28, w::kWsDisabled),
    // 32 wide (28 before), for the same faces.
    Label(w::kIdStatic, u"ADC処理", 141, 12, 32),
    ControlSpec{IDC_LOG, ControlClass::Edit, u"", 15, 119, 212, 44,
                kChild | w::kEsMultiLine | w::kEsAutoHScroll | w::kEsReadOnly | w::kEsWantReturn |
                    w::kWsBorder | w::kWsTabStop},
    ControlSpec{IDC_ADC_VALUE, ControlClass::Edit, u"", 141, 28, 40, 14,
                kChild | w::kEsAutoHScroll | w::kEsReadOnly | w::kWsBorder | w::kWsTabStop},
    // Never shown: the log box scrolls by itself.
    ControlSpec{IDC_LOG_SCROLL, ControlClass::ScrollBar, u"", 226, 117, 10, 44,
                w::kWsChild | w::kSbsVert},
    Button(IDC_CONT_PORT, u"連続ポート入力", 15, 171),
    Button(IDC_CONT_ADC, u"連続ADC入力", 72, 171, w::kWsDisabled),
    Button(IDC_CONT_END, u"連続入力終了", 186, 171),
    Button(IDC_CONT_HIDE, u"連続非表示", 129, 171),
};

// "No channel", then the board's channels, so that an item's index is its channel list index.
constexpr auto kAdcChannelItems = [] {
    std::array<std::u16string_view, 1 + protocol::kAnalogChannels.size()> items{u"ADC無し"};
    for (std::size_t i = 0; i < protocol::kAnalogChannels.size(); ++i) {
        // Shifted by one because item 0 is "no channel": the board's channel 0 becomes item 1, the
        // index that SwitchChannelPins expects for it.
        items[i + 1] = protocol::kAnalogChannels[i].name;
    }
    return items;
}();

constexpr std::array kInitialListItems = {
    afx::InitialListItems{IDC_ADC_CHANNEL, kAdcChannelItems},
};

}  // namespace

const afx::DialogSpec& MainDialogSpec() {
    // Built once, at the first call, and then shared by reference. The size leaves a margin of 7
    // units at the right and the bottom: the buttons end at 186 + 50 = 236 of 243 and at 194 + 14
    // = 208 of 215.
    static const afx::DialogSpec spec{
        .templateId = IDD_PORVIK_DIALOG,
        .caption = u"Porvik",
        .x = 0,
        .y = 0,
        .cx = 243,
        .cy = 215,
        .style = w::kWsPopup | w::kWsVisible | w::kWsCaption | w::kWsSysMenu | w::kWsMinimizeBox |
                 w::kDsModalFrame | w::kDsSetFont,
        .exStyle = w::kWsExAppWindow,
        .fontName = u"MS UI Gothic",
        .fontPointSize = 9,
        .controls = kControls,
        .initialListItems = kInitialListItems,
    };
    return spec;
}

}  // namespace panel
