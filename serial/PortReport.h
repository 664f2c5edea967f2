// What the listen worker tells the dialog about its port, for the status bar's state pane: the
// state it has entered and that state in the window's words ("ttyUSB0 115200-8-N-1",
// "ttyUSB0 已断开，等待设备", "ttyUSB0 打开失败：被 cat (1234) 占用"). The worker publishes a report on
// its board at each change of state (serial/ListenThread.h) and then posts WM_PORT_STATE to the
// dialog, which reads the board's latest report: a report never waits for the dialog, and reports
// that follow each other quickly show as the last of them.
#pragma once

#include <memory>
#include <mutex>

#include "framework/strings/cstring.h"
#include "serial/PortSetUp.h"

struct ListenWorkerStart;

// The worker's states (serial/ListenThread.h says what each does).
enum class ListenState { SettingUp, Reading, SendingFile, Away, Settling, ReconnectOff, Stopping };

struct PortReport {
    ListenState state = ListenState::SettingUp;
    // The pane's text (GBK): the port's name as the user gave it, then its state.
    CString text;
};

// One per worker, shared by the worker and the dialog.
class PortReportBoard {
public:
    void Publish(PortReport report)
    {
        std::lock_guard lock(m_mutex);
        m_report = std::move(report);
    }
    PortReport Latest() const
    {
        std::lock_guard lock(m_mutex);
        return m_report;
    }

private:
    mutable std::mutex m_mutex;
    PortReport m_report;
};

// "115200-8-N-1": the snapshot's baud rate, data bits, parity letter and stop bits.
CString DescribeLineSettings(const ListenWorkerStart& start);
// A set-up failure in the window's words: "打开失败：" and the reason ("被 cat (1234) 占用", "设备不存在";
// the system's text where no phrase exists), "配置失败" or "设定超时失败". Looks the holder up for
// a port held by another program.
CString DescribeSetUpFailureShort(const ListenWorkerStart& start, const SetUpFailure& failure);
