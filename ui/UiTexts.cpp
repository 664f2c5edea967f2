// Compiled with the GBK execution character set (see cmake/TarveloTexts.cmake).
#include "ui/UiTexts.h"

namespace ui_text {
// Read once here: one of each is written for every received byte.
constinit const CounterFormat kSendPaneFormat{"发送 %lld"};
constinit const CounterFormat kReceivePaneFormat{"接收 %lld"};
const char kSendPaneInitial[] = "发送 0";
const char kReceivePaneInitial[] = "接收 0";
constinit const CounterFormat kCaptionFormat{"(%lld)Lunqeta"};
const char kThreadStartFailed[] = "监听线程创建失败！";
const char kLinkAddress[] = "http://tarvelo.example.com/blog/";
const char kLinkPaneText[] = "                             http://tarvelo.example.com/blog/";
}  // namespace ui_text
