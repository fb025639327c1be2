/*
 * Binds the About box to its template and handles no messages itself.
 */
#include "app/about_dlg.h"

#include "app/about_dialog_template.h"

BEGIN_MESSAGE_MAP(CAboutDlg, afx::CDialogEx)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialogEx(AboutDialogSpec()) {}
