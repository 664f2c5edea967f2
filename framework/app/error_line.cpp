/*
 * Puts the application's name, or a fixed one while the object is missing or its name is still
 * empty, before a text and writes the line to standard error.
 */
#include "framework/app/error_line.h"

#include <cstdio>

#include "framework/app/win_app.h"

void AfxWriteErrorLine(const std::string& text)
{
    const CWinApp* app = AfxGetApp();
    const std::string program = app != nullptr && !app->m_pszAppName.IsEmpty()
                                    ? app->m_pszAppName.ToStdString()
                                    : std::string("tarvelo");
    const std::string line = program + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
