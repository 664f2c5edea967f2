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
}  // namespace serial_text
