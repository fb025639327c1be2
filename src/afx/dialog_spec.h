#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "afx/window_constants.h"

namespace afx {

// The window class a control is made of, as a dialog template names it.
enum class ControlClass { Button, Edit, Static, ComboBox, ScrollBar };

// One control of a dialog template: everything both window systems build it from.
struct ControlSpec {
    int id;
    ControlClass controlClass;
    std::u16string_view text;
    short x, y, cx, cy;   // dialog units
    std::uint32_t style;  // WS_*, BS_*, ES_*, ... bits, WS_VISIBLE and WS_DISABLED included
    std::uint32_t exStyle = 0;
    int iconResource = 0;  // a static with SS_ICON shows this icon instead of text
};

// The items a list control is given when its dialog initialises, in order.
struct InitialListItems {
    int controlId;
    std::span<const std::u16string_view> items;
};

struct DialogSpec {
    int templateId;
    std::u16string_view caption;
    short x, y, cx, cy;  // dialog units
    std::uint32_t style;
    std::uint32_t exStyle;
    std::u16string_view fontName;
    int fontPointSize;
    std::span<const ControlSpec> controls;  // template order, which is also the tab order
    std::span<const InitialListItems> initialListItems;
};

}  // namespace afx
