#pragma once

#include "afx/dialog.h"

// The About box, opened from the system menu; its OK button and Esc close it.
class CAboutDlg : public afx::CDialogEx {
  public:
    CAboutDlg();

  protected:
    DECLARE_MESSAGE_MAP()
};
