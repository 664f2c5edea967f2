/*
 * Runs the program as one modal dialog. Start-up loads the kept settings, lays the command line's
 * values over them and opens the dialog with the result; when the dialog closes, its settings are
 * saved for the next run. Problems with the kept settings go to standard error and do not stop the
 * program.
 */
#include "app/TarveloApp.h"

#include <cstdio>

#include "app/CommandLine.h"
#include "app/KeptSettings.h"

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

    std::string problem;
    const StartSettings kept = LoadKeptSettings(*this, problem);
    if (!problem.empty())
        WriteLine(problem);
    std::vector<const char*> argv;
    for (const std::string& argument : m_arguments)
        argv.push_back(argument.c_str());
    // main has already parsed these arguments and ended on anything but Run, so only the settings
    // are used here.
    const StartSettings start = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), kept).settings;

    CTarveloDlg dlg(start);
    m_pMainWnd = &dlg;
    const INT_PTR shown = dlg.DoModal();
    // `dlg` is a local object, so the pointer is cleared before it goes out of scope.
    m_pMainWnd = nullptr;
    // DoModal gives -1 when the dialog could not be shown; the kept settings are then left as they
    // were.
    if (shown != -1 && !SaveKeptSettings(*this, dlg.SettingsAtClose(), problem))
        WriteLine(problem);
    return FALSE;
}

void CTarveloApp::WriteLine(const std::string& text) const
{
    const std::string line = m_pszAppName.ToStdString() + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
