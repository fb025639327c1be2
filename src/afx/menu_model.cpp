/*
 * Keeps the entries of a system menu, finding a submenu by its text so that new items replace the
 * old in place.
 */
#include "afx/menu_model.h"

#include <algorithm>

namespace afx {
namespace {

// A template so that one search serves both the const and the changing caller.
template <class Entries>
auto FindSubmenu(Entries& entries, std::u16string_view text) {
    return std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& entry) {
        // A plain item with the same text is passed over. This relies on SetSubmenu erasing a
        // submenu rather than storing it empty.
        return !entry.submenu.empty() && entry.text == text;
    });
}

}  // namespace

void MenuModel::SetSubmenu(std::u16string_view text, const std::vector<MenuItem>& items) {
    const auto shown = FindSubmenu(m_entries, text);
    if (items.empty()) {
        if (shown != m_entries.end()) {
            m_entries.erase(shown);
        }
    } else if (shown != m_entries.end()) {
        shown->submenu = items;
    } else {
        m_entries.push_back({0, std::u16string(text), items});
    }
}

const std::vector<MenuItem>* MenuModel::Submenu(std::u16string_view text) const {
    const auto shown = FindSubmenu(m_entries, text);
    return shown != m_entries.end() ? &shown->submenu : nullptr;
}

}  // namespace afx
