#pragma once

#include <string>

#include "afx/dialog.h"

// Tells the user, in the system's own words, that the board's device could not be opened for
// lack of permission and how to grant it; its OK button, Enter and Esc close it.
class CPermissionNoticeDlg : public afx::CDialogEx {
  public:
    static constexpr int kTextId = 1000;

    explicit CPermissionNoticeDlg(std::u16string notice);

  protected:
    bool OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

  private:
    std::u16string m_strNotice;
};
