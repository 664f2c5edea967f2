// Compiled with the GBK execution character set (see cmake/TarveloTexts.cmake).
#include "framework/windows/internal/standard_texts.h"

namespace standard_text {
const char kRestore[] = "还原(&R)";
const char kMove[] = "移动(&M)";
const char kMinimize[] = "最小化(&N)";
const char kClose[] = "关闭(&C)\tAlt+F4";
const char kStatusBarName[] = "状态栏";
}  // namespace standard_text
