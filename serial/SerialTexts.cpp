// Compiled with the GBK execution character set (see cmake/TarveloTexts.cmake).
#include "serial/SerialTexts.h"

namespace serial_text {
const char kPortPrefix[] = "串口(";
const char kOpenFailed[] = ")打开失败!";
const char kConfigureFailed[] = ")配置失败!";
const char kTimeoutsFailed[] = ")设定超时失败!";
const char kHexFormatMessage[] = "Hex数据格式不对，2个字符组成一个数据。如5ee5表示0x5e0xe5";
}  // namespace serial_text
