/*
 * Asks the owning dialog for a list's selection; before Attach the answer is kCbErr.
 */
#include "afx/combo_box.h"

#include "afx/dialog.h"

namespace afx {

void CComboBox::Attach(CDialog* owner, int id) {
    m_owner = owner;
    m_id = id;
}

int CComboBox::GetCurSel() const {
    return m_owner != nullptr ? m_owner->ListGetCurSel(m_id) : win::kCbErr;
}

}  // namespace afx
