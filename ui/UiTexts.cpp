// Compiled with the GBK execution character set (see cmake/TarveloTexts.cmake).
#include "ui/UiTexts.h"

namespace ui_text {
const char kSendPaneFormat[] = "发送 %lld";
const char kReceivePaneFormat[] = "接收 %lld";
const char kSendPaneInitial[] = "发送 0";
const char kReceivePaneInitial[] = "接收 0";
const char kCaptionFormat[] = "(%lld)Lunqeta";
const char kThreadStartFailed[] = "监听线程创建失败！";
const char kLinkAddress[] = "http://tarvelo.example.com/blog/";
const char kLinkPaneText[] = "                             http://tarvelo.example.com/blog/";
}  // namespace ui_text
