/*
 * Forwards list and selection calls to the ComboBoxWnd found afresh from the stored handle;
 * without one, they give a fallback result.
 */
#include "framework/windows/combo_box.h"

#include "framework/windows/controls.h"

ComboBoxWnd* CComboBox::Control() const
{
    return dynamic_cast<ComboBoxWnd*>(CWnd::FromHandle(m_hWnd));
}

int CComboBox::AddString(const CString& text)
{
    ComboBoxWnd* control = Control();
    return control ? control->AddString(text) : CB_ERR;
}

int CComboBox::InsertString(int index, const CString& text)
{
    ComboBoxWnd* control = Control();
    return control ? control->InsertString(index, text) : CB_ERR;
}

int CComboBox::DeleteString(UINT index)
{
    ComboBoxWnd* control = Control();
    // An index of 0xFFFFFFFF arrives as -1, which the control refuses with CB_ERR.
    return control ? control->DeleteString(index) : CB_ERR;
}

int CComboBox::FindStringExact(int startAfter, const CString& text) const
{
    ComboBoxWnd* control = Control();
    return control ? control->FindStringExact(startAfter, text) : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    ComboBoxWnd* control = Control();
    // Passing -1 clears the selection and also returns CB_ERR, so that value alone proves no
    // failure.
    return control ? control->SetCurSel(index) : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    ComboBoxWnd* control = Control();
    return control ? control->GetCurSel() : CB_ERR;
}

int CComboBox::GetCount() const
{
    ComboBoxWnd* control = Control();
    // Zero, not CB_ERR, so a loop up to the count runs no times.
    return control ? control->GetCount() : 0;
}

void CComboBox::GetLBText(int index, CString& text) const
{
    ComboBoxWnd* control = Control();
    if (control)
        control->GetLBText(index, text);
    else
        text.Empty();
}

LRESULT CComboBox::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Goes straight to the handle, without the ComboBoxWnd lookup.
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
