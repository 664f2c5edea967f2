// CTarveloApp: the application object. Its start-up runs the main dialog; when the dialog ends,
// the program ends.
#pragma once

#include <string>
#include <vector>

#include "framework/app/win_app.h"

class CTarveloApp : public CWinApp {
public:
    // Installs the program's resources for the framework.
    CTarveloApp();
    ~CTarveloApp() override = default;

    BOOL InitInstance() override;

    // The program's arguments (the command line has been checked already): the values given
    // replace the kept settings the main dialog starts with.
    std::vector<std::string> m_arguments;

protected:
    DECLARE_MESSAGE_MAP()

private:
    // One line on standard error, after the program's name.
    void WriteLine(const std::string& text) const;
};
