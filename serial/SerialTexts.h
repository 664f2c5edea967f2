// The worker's message texts. They are written in UTF-8 in serial/SerialTexts.cpp and reach the
// program as GBK bytes (that unit is compiled with the GBK execution character set).
#pragma once

namespace serial_text {
// An open, configure or time-out failure: kPortPrefix + port name + one of the endings.
extern const char kPortPrefix[];        // "串口("
extern const char kOpenFailed[];        // ")打开失败!"
extern const char kConfigureFailed[];   // ")配置失败!"
extern const char kTimeoutsFailed[];    // ")设定超时失败!"
// A send text in hex form that is not whole hexadecimal pairs.
extern const char kHexFormatMessage[];  // "Hex数据格式不对，2个字符组成一个数据。如5ee5表示0x5e0xe5"
// The state pane (serial/PortReport.h): the port's name, a space, then one of these.
extern const char kPaneAwayWaiting[];     // "已断开，等待设备"
extern const char kPaneAway[];            // "已断开"
extern const char kPaneWaiting[];         // "，等待设备" (after a failure)
extern const char kPaneRetrying[];        // "，重试中" (after a failure)
extern const char kPaneOpenFailed[];      // "打开失败："  + the reason
extern const char kPaneConfigureFailed[]; // "配置失败"
extern const char kPaneTimeoutsFailed[];  // "设定超时失败"
// The reasons of an open failure, where the window has words for them.
extern const char kReasonNoSuchDevice[];  // "设备不存在"
extern const char kReasonPermission[];    // "没有权限"
extern const char kReasonHeldBy[];        // "被 " + program + " (" + pid + ")" + kReasonHeldSuffix
extern const char kReasonHeldSuffix[];    // " 占用"
extern const char kReasonHeld[];          // "被其他程序占用"
extern const char kReasonExclusive[];     // "被已结束的程序标为独占"
extern const char kReasonNotATerminal[];  // "不是串口设备"
extern const char kReasonConsole[];       // "是系统控制台"
}  // namespace serial_text
