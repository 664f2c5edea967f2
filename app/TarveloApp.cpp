#include "app/TarveloApp.h"

#include "platform/desktop/desktop_api.h"
#include "res/catalog.h"
#include "ui/TarveloDlg.h"

BEGIN_MESSAGE_MAP(CTarveloApp, CWinApp)
ON_COMMAND(ID_HELP, &CTarveloApp::OnHelp)
END_MESSAGE_MAP()

CTarveloApp::CTarveloApp()
{
    // The framework finds every string, template and icon through the catalog, from the first
    // window on.
    res::InstallResources();
}

BOOL CTarveloApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Tarvelo");

    CTarveloDlg dlg(m_startSettings);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
