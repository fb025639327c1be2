#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "afx/ui_port.h"

namespace afx {

// One entry of a system menu kept in memory.
struct MenuEntry {
    unsigned command = 0;  // 0 for a separator or a submenu
    std::u16string text;
    std::vector<MenuItem> submenu;  // the items of a submenu; empty for anything else

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The system menu of a window system that has none of its own and builds the menu when it opens:
// what the program added to it, in order.
class MenuModel {
  public:
    void AppendSeparator() { m_entries.push_back({}); }
    void AppendItem(unsigned command, std::u16string_view text) {
        m_entries.push_back({command, std::u16string(text), {}});
    }
    // As DialogWindow::SetSystemSubmenu.
    void SetSubmenu(std::u16string_view text, const std::vector<MenuItem>& items);

    const std::vector<MenuEntry>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }
    // The items of the submenu named `text`, or null when there is none.
    const std::vector<MenuItem>* Submenu(std::u16string_view text) const;

  private:
    std::vector<MenuEntry> m_entries;
};

}  // namespace afx
