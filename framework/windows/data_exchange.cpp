/*
 * Copies values between a dialog's controls and the caller's variables, one call per control, with
 * m_bSaveAndValidate choosing the direction. An id that finds no control leaves both sides as they
 * were.
 */
#include "framework/windows/data_exchange.h"

#include "framework/windows/combo_box.h"
#include "framework/windows/controls.h"

namespace {

CWnd* Control(CDataExchange* dx, int id)
{
    return dx->m_pDlgWnd ? dx->m_pDlgWnd->GetDlgItem(id) : nullptr;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    CWnd* control = Control(dx, id);
    if (control == nullptr)
        return;
    if (dx->m_bSaveAndValidate) {
        control->GetWindowText(value);
        return;
    }
    CString current;
    control->GetWindowText(current);
    if (!(current == value))
        control->SetWindowText(value);
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    CWnd* control = Control(dx, id);
    if (control == nullptr)
        return;
    if (dx->m_bSaveAndValidate) {
        // A value of 2 can be loaded but does not come back: every state other than 1 is saved as
        // 0.
        value = control->SendMessage(BM_GETCHECK) == 1 ? 1 : 0;
        return;
    }
    // The correction also reaches the caller's variable, since value is a reference: a member
    // holding 7 is 0 after the load.
    if (value < 0 || value > 2)
        value = 0;
    control->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}

void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    auto* combo = dynamic_cast<ComboBoxWnd*>(Control(dx, id));
    if (combo == nullptr)
        return;
    if (dx->m_bSaveAndValidate) {
        combo->GetWindowText(value);
        return;
    }
    if (combo->SelectString(-1, value) == CB_ERR)
        combo->SetWindowText(value);
}

void DDX_Control(CDataExchange* dx, int id, CComboBox& control)
{
    if (control.IsAttached())
        return;
    if (CWnd* item = Control(dx, id))
        control.Attach(item->GetSafeHwnd());
}
