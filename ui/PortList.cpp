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
    for (const CString& name : present) {
        if (m_cbPort.SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(name.GetString())) == CB_ERR)
            m_cbPort.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.GetString()));
    }
    m_astrOfferedPorts = present;
}

void CTarveloDlg::OnCbnDropdownPort()
{
    FillPortList();
}
