/*
 * Holds the registered application in one plain pointer that owns nothing.
 */
#include "framework/windows/application_base.h"

namespace {
CApplicationBase* g_application = nullptr;
}  // namespace

CApplicationBase::CApplicationBase()
{
    g_application = this;
}

CApplicationBase::~CApplicationBase()
{
    // An older object dying after a newer one registered leaves it registered.
    if (g_application == this)
        g_application = nullptr;
}

CApplicationBase* AfxGetApplicationBase()
{
    return g_application;
}

CWnd* AfxGetMainWnd()
{
    return g_application != nullptr ? g_application->m_pMainWnd : nullptr;
}
