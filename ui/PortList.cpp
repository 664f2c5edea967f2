// The port list: after the design's com1 and com2, every serial port present on the machine,
// filled when the dialog starts and again each time the user drops the list down, so that an
// adapter plugged in meanwhile is there to choose.
#include <algorithm>
#include <string>

#include "platform/serial/serial_ports.h"
#include "ui/TarveloDlg.h"

void CTarveloDlg::FillPortList()
{
    std::vector<CString> present;
    for (const std::string& name : platform::serial::ListSerialPorts())
        present.emplace_back(name.c_str());

    for (const CString& offered : m_astrOfferedPorts) {
        if (std::find(present.begin(), present.end(), offered) != present.end())
            continue;
        const int index = static_cast<int>(m_cbPort.SendMessage(
            CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(offered.GetString())));
        if (index != CB_ERR)
            m_cbPort.SendMessage(CB_DELETESTRING, static_cast<WPARAM>(index));
    }
    // The present ports stand after com1 and com2 in the platform's order (kernel names counted
    // naturally, then the stable paths), which the sorted list's own text order would not keep:
    // each new name goes right after the one before it, the first where the offered ports begin.
    const int count = m_cbPort.GetCount();
    int place = count;
    for (int i = count - 1; i >= 0; --i) {
        CString item;
        m_cbPort.GetLBText(i, item);
        if (std::find(present.begin(), present.end(), item) != present.end())
            place = i;
    }
    for (const CString& name : present) {
        const int index = static_cast<int>(m_cbPort.SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                reinterpret_cast<LPARAM>(name.GetString())));
        if (index != CB_ERR)
            place = std::max(place, index + 1);
        else
            m_cbPort.InsertString(place++, name);
    }
    m_astrOfferedPorts = present;
}

void CTarveloDlg::OnCbnDropdownPort()
{
    FillPortList();
}
