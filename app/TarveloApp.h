// CTarveloApp: the application object. Its start-up runs the main dialog; when the dialog ends,
// the program ends.
#pragma once

#include "framework/app/win_app.h"
#include "ui/StartSettings.h"

class CTarveloApp : public CWinApp {
public:
    // Installs the program's resources for the framework.
    CTarveloApp();
    ~CTarveloApp() override = default;

    BOOL InitInstance() override;

    // The line settings the main dialog starts with (the command line's, else the defaults).
    StartSettings m_startSettings;

protected:
    DECLARE_MESSAGE_MAP()
};
