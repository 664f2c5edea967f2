// Line-settings changes: every user change in a settings combo box restarts the listen worker
// with the settings now shown.
#include "ui/TarveloDlg.h"

void CTarveloDlg::TakeSelection(CComboBox& list, CString& member)
{
    const int selected = static_cast<int>(list.SendMessage(CB_GETCURSEL, 0, 0));
    // Without a current selection there is no item to take: the member stays as it is.
    if (selected != CB_ERR)
        list.GetLBText(selected, member);
    RestartListenThread();
}

void CTarveloDlg::OnCbnSelchangePort()
{
    TakeSelection(m_cbPort, m_strPort);
}

void CTarveloDlg::OnCbnSelchangeBaud()
{
    TakeSelection(m_cbBaud, m_strBaud);
}

void CTarveloDlg::OnCbnSelchangeDataBits()
{
    TakeSelection(m_cbDataBits, m_strDataBits);
}

// StartListenThread reads the stop-bits and parity positions from their boxes for the new worker.
void CTarveloDlg::OnCbnSelchangeFraming()
{
    RestartListenThread();
}

void CTarveloDlg::OnCbnEditchangeSetting()
{
    UpdateData(TRUE);
    RestartListenThread();
}
