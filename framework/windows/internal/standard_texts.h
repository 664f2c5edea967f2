// Internal to framework/windows, not part of its interface: only the wing and its tests include it.
// The framework's own texts, as GBK bytes: the items of a window's standard system menu and the
// find window's labels.
#pragma once

namespace standard_text {
extern const char kRestore[];   // "还原(&R)"
extern const char kMove[];      // "移动(&M)"
extern const char kMinimize[];  // "最小化(&N)"
extern const char kClose[];     // "关闭(&C)\tAlt+F4"
// The find window (find_dialog.h).
extern const char kFindTitle[];      // "查找"
extern const char kFindWhat[];       // "查找内容(&N):"
extern const char kFindNext[];       // "查找下一个(&F)"
extern const char kFindMatchCase[];  // "区分大小写(&C)"
extern const char kFindDirection[];  // "方向"
extern const char kFindUp[];         // "向上(&U)"
extern const char kFindDown[];       // "向下(&D)"
// What screen readers call the status bar.
extern const char kStatusBarName[];  // "状态栏"
}  // namespace standard_text
