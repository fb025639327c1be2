/*
 * Moves values between a dialog's members and its controls, in the direction that
 * CDialog::UpdateData sets. DDX_Control ignores the direction.
 */
#include "afx/data_exchange.h"

#include "afx/combo_box.h"
#include "afx/dialog.h"

namespace afx {

void DDX_Text(CDataExchange* pDX, int id, std::u16string& value) {
    if (pDX->m_bSaveAndValidate) {
        value = pDX->m_pDlgWnd->GetDlgItemText(id);
    } else {
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
    }
}

void DDX_Control(CDataExchange* pDX, int id, CComboBox& control) {
    if (!control.IsAttached()) {
        control.Attach(pDX->m_pDlgWnd, id);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
    if (pDX->m_bSaveAndValidate) {
        // Without a window this stores kCbErr, so the member's former index is lost.
        index = pDX->m_pDlgWnd->ListGetCurSel(id);
    } else {
        pDX->m_pDlgWnd->ListSetCurSel(id, index);
    }
}

}  // namespace afx
