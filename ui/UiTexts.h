// The main dialog's own texts. They are written in UTF-8 in ui/UiTexts.cpp and reach the program
// as GBK bytes (that unit is compiled with the GBK execution character set).
#pragma once

#include "framework/strings/counter_format.h"

namespace ui_text {
extern const CounterFormat kSendPaneFormat;     // "发送 %lld"
extern const CounterFormat kReceivePaneFormat;  // "接收 %lld"
extern const char kSendPaneInitial[];     // "发送 0"
extern const char kReceivePaneInitial[];  // "接收 0"
extern const CounterFormat kCaptionFormat;      // "(%lld)Lunqeta"
extern const char kThreadStartFailed[];   // "监听线程创建失败！"
// The maker's web address, opened from the status bar's link area.
extern const char kLinkAddress[];
// The link pane's text: 29 spaces move the address to the right within its pane.
extern const char kLinkPaneText[];
}  // namespace ui_text
