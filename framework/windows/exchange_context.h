// CDataExchange: one run of a dialog's data exchange, the dialog and the direction. The DDX_
// functions that move the values are in data_exchange.h.
#pragma once

#include "platform/kernel/win_types.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: control to member; FALSE: member to control
};
