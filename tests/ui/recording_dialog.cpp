/*
 * Records which line-settings field was edited and with what text. The message map routes edit
 * changes of three combo boxes here; each handler runs the inherited OnCbnEditchangeSetting first,
 * then appends the field's id and the member's text as that call left it. TextsOf picks one
 * field's entries from that shared list, keeping their order and duplicates.
 */
#include "tests/ui/recording_dialog.h"

namespace tarvelo_test {

BEGIN_MESSAGE_MAP(EditRecordingDlg, TestableDlg)
ON_CBN_EDITCHANGE(IDC_COMBO_PORT, &EditRecordingDlg::OnPortEdited)
ON_CBN_EDITCHANGE(IDC_COMBO_BAUD, &EditRecordingDlg::OnBaudEdited)
ON_CBN_EDITCHANGE(IDC_COMBO_DATA_BITS, &EditRecordingDlg::OnDataBitsEdited)
END_MESSAGE_MAP()

std::vector<CString> EditRecordingDlg::TextsOf(int id) const
{
    std::vector<CString> texts;
    for (const Restart& restart : restarts) {
        if (restart.id == id)
            texts.push_back(restart.text);
    }
    return texts;
}

void EditRecordingDlg::OnPortEdited()
{
    OnCbnEditchangeSetting();
    restarts.push_back({IDC_COMBO_PORT, m_strPort});
}

void EditRecordingDlg::OnBaudEdited()
{
    OnCbnEditchangeSetting();
    restarts.push_back({IDC_COMBO_BAUD, m_strBaud});
}

void EditRecordingDlg::OnDataBitsEdited()
{
    OnCbnEditchangeSetting();
    restarts.push_back({IDC_COMBO_DATA_BITS, m_strDataBits});
}

}  // namespace tarvelo_test
