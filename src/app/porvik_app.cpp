#include "app/porvik_app.h"

#include "afx/ui_port.h"
#include "app/porvik_dlg.h"

CPorvikApp::CPorvikApp() {
    m_dwRestartManagerSupportFlags = afx::AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

bool CPorvikApp::InitInstance() {
    afx::GetUiPort().InitCommonControls(afx::win::kIccWin95Classes);
    CWinApp::InitInstance();
    // Nothing is stored under this key; the name is kept as the framework expects one.
    SetRegistryKey(u"アプリケーション ウィザードで生成されたローカル アプリケーション");

    CPorvikDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
