// The main dialog's own texts, as GBK bytes.
#pragma once

namespace ui_text {
inline constexpr const char* kSendPaneFormat = "\xb7\xa2\xcb\xcd %lld";     // "发送 %lld"
inline constexpr const char* kReceivePaneFormat = "\xbd\xd3\xca\xd5 %lld";  // "接收 %lld"
inline constexpr const char* kSendPaneInitial = "\xb7\xa2\xcb\xcd 0";    // "发送 0"
inline constexpr const char* kReceivePaneInitial = "\xbd\xd3\xca\xd5 0"; // "接收 0"
inline constexpr const char* kCaptionFormat = "(%lld)Lunqeta";
inline constexpr const char* kThreadStartFailed = "\xbc\xe0\xcc\xfd\xcf\xdf\xb3\xcc\xb4\xb4\xbd\xa8\xca\xa7\xb0\xdc\xa3\xa1";  // "监听线程创建失败！"
// The maker's web address, opened from the status bar's link area.
inline constexpr const char* kLinkAddress = "http://tarvelo.example.com/blog/";
// 29 spaces move the address to the right within its pane.
inline constexpr const char* kLinkPaneText = "                             http://tarvelo.example.com/blog/";
}  // namespace ui_text
