#pragma once

#include "afx/win_app.h"

// The application: runs the main dialog once and ends with it.
class CPorvikApp : public afx::CWinApp {
  public:
    CPorvikApp();
    bool InitInstance() override;
};
