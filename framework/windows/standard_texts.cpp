// Compiled with the GBK execution character set (see cmake/TarveloTexts.cmake).
#include "framework/windows/internal/standard_texts.h"

namespace standard_text {
const char kRestore[] = "还原(&R)";
const char kMove[] = "移动(&M)";
const char kMinimize[] = "最小化(&N)";
const char kClose[] = "关闭(&C)\tAlt+F4";
const char kFindTitle[] = "查找";
const char kFindWhat[] = "查找内容(&N):";
const char kFindNext[] = "查找下一个(&F)";
const char kFindMatchCase[] = "区分大小写(&C)";
const char kFindDirection[] = "方向";
const char kFindUp[] = "向上(&U)";
const char kFindDown[] = "向下(&D)";
const char kStatusBarName[] = "状态栏";
}  // namespace standard_text
