#pragma once

#include <string>

namespace afx {

class CDialog;
class CComboBox;

// One run of a dialog's data exchange, in one direction.
class CDataExchange {
  public:
    CDataExchange(CDialog* dialog, bool saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;  // true: from the controls into the members
};

// The text of a control.
void DDX_Text(CDataExchange* pDX, int id, std::u16string& value);
// Attaches the control object to the list control, on the first exchange only.
void DDX_Control(CDataExchange* pDX, int id, CComboBox& control);
// The selected index of a list control, -1 for none.
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);

}  // namespace afx
