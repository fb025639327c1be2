#pragma once

#include <string_view>

namespace afx {

class CDialog;

// A list control of a dialog, reached by its owner and id once attached.
class CComboBox {
  public:
    void Attach(CDialog* owner, int id);
    bool IsAttached() const { return m_owner != nullptr; }
    int GetCurSel() const;

  private:
    CDialog* m_owner = nullptr;
    int m_id = 0;
};

}  // namespace afx
