// Compiled with the GBK execution character set (see cmake/TarveloTexts.cmake).
#include "serial/SerialTexts.h"

namespace serial_text {
// Opens the bracket that the next three endings close, as in "串口(ttyUSB0)打开失败!".
const char kPortPrefix[] = "串口(";
const char kOpenFailed[] = ")打开失败!";
const char kConfigureFailed[] = ")配置失败!";
const char kTimeoutsFailed[] = ")设定超时失败!";
const char kHexFormatMessage[] = "Hex数据格式不对，2个字符组成一个数据。如5ee5表示0x5e0xe5";
// The same words as kPaneAway followed by kPaneWaiting, so a change of wording has to be made in
// both places.
const char kPaneAwayWaiting[] = "已断开，等待设备";
const char kPaneAway[] = "已断开";
const char kPaneWaiting[] = "，等待设备";
const char kPaneRetrying[] = "，重试中";
const char kPaneOpenFailed[] = "打开失败：";
const char kPaneConfigureFailed[] = "配置失败";
const char kPaneTimeoutsFailed[] = "设定超时失败";
const char kReasonNoSuchDevice[] = "设备不存在";
const char kReasonPermission[] = "没有权限";
// The spaces here and in the suffix are part of the text, giving "被 cat (1234) 占用".
const char kReasonHeldBy[] = "被 ";
const char kReasonHeldSuffix[] = " 占用";
const char kReasonHeld[] = "被其他程序占用";
const char kReasonExclusive[] = "被已结束的程序标为独占";
const char kReasonNotATerminal[] = "不是串口设备";
const char kReasonConsole[] = "是系统控制台";
}  // namespace serial_text
