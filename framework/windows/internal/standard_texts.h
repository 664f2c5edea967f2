// Internal to framework/windows, not part of its interface: only the wing and its tests include it.
// The framework's own texts, as GBK bytes: the items of a window's standard system menu.
#pragma once

namespace standard_text {
extern const char kRestore[];   // "还原(&R)"
extern const char kMove[];      // "移动(&M)"
extern const char kMinimize[];  // "最小化(&N)"
extern const char kClose[];     // "关闭(&C)\tAlt+F4"
// What screen readers call the status bar.
extern const char kStatusBarName[];  // "状态栏"
}  // namespace standard_text
