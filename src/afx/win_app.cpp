/*
 * Remembers the application object when it is constructed, so that the entry code can find it, run
 * its InitInstance and return 0, or return 1 when no object exists.
 */
#include "afx/win_app.h"

#include "afx/ui_port.h"

namespace afx {
namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp() {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

bool CWinApp::InitInstance() {
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) {
        GetUiPort().RegisterApplicationRestart();
    }
    return true;
}

CWinApp* AfxGetApp() {
    return g_app;
}

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    app->InitInstance();
    return 0;
}

}  // namespace afx
