// The main dialog's own texts. They are written in UTF-8 in ui/UiTexts.cpp and reach the program
// as GBK bytes (that unit is compiled with the GBK execution character set).
#pragma once

namespace ui_text {
extern const char kSendPaneFormat[];     // "发送 %lld"
extern const char kReceivePaneFormat[];  // "接收 %lld"
extern const char kSendPaneInitial[];     // "发送 0"
extern const char kReceivePaneInitial[];  // "接收 0"
extern const char kCaptionFormat[];       // "(%lld)Lunqeta"
extern const char kThreadStartFailed[];   // "监听线程创建失败！"
// What screen readers call the receive box, which has no label of its own.
extern const char kReceiveBoxName[];      // "接收区"
// The maker's web address, opened from the status bar's link area.
extern const char kLinkAddress[];
// The link pane's text: 29 spaces move the address to the right within its pane.
extern const char kLinkPaneText[];
// System-menu items below About; the access keys differ from the menu's others (R, M, N, C, A).
extern const char kMenuDtr[];            // "DTR(&D)"
extern const char kMenuRts[];            // "RTS(&S)"
extern const char kMenuSendBreak[];      // "发送 Break(&B)"
extern const char kMenuLogToFile[];      // "记录到文件(&L)…"
extern const char kMenuFollowNewData[];  // "跟随最新数据(&F)"
// Its key R is Restore's too; Restore is greyed in the dialog's usual state, and a greyed item's
// key counts for nothing (framework/windows/system_menu.h).
extern const char kMenuAutoReconnect[];  // "自动重连(&R)"
extern const char kMenuUtf8Text[];       // "UTF-8 文本(&U)"
extern const char kMenuSendFile[];       // "发送文件(&E)…"
// The line end added to text sends: the submenu and its four choices.
extern const char kMenuLineEnd[];        // "发送行尾(&W)"
extern const char kMenuLineEndNone[];    // "无"
extern const char kMenuLineEndCr[];      // "CR"
extern const char kMenuLineEndLf[];      // "LF"
extern const char kMenuLineEndCrLf[];    // "CR LF"
extern const char kMenuTimestamps[];     // "时间戳(&T)"
extern const char kMenuFind[];           // "查找(&I)…"
// The find window's status line: kFindNotFoundPrefix + the text + kFindNotFoundSuffix;
// kFindSearching + percent + "%" while a long search runs; kFindCancelled after Escape stopped it.
extern const char kFindNotFoundPrefix[];  // "找不到“"
extern const char kFindNotFoundSuffix[];  // "”"
extern const char kFindSearching[];       // "正在查找（Esc 停止）… "
extern const char kFindCancelled[];       // "查找已停止"
// The receive log: the save dialog's caption, and its failures:
// kLogFilePrefix + file name + kLogOpenFailed or kLogWriteFailed + the system's reason.
extern const char kLogDialogTitle[];     // "记录到文件"
extern const char kLogFilePrefix[];      // "记录文件("
extern const char kLogOpenFailed[];      // ")打开失败: "
extern const char kLogWriteFailed[];     // ")写入失败，记录已停止: "
// Sending a file: the open dialog's caption, and an open failure:
// kSendFilePrefix + file name + kLogOpenFailed + the system's reason.
extern const char kSendFileDialogTitle[]; // "发送文件"
extern const char kSendFilePrefix[];      // "发送文件("
// Letting the port go and taking it back (F6, F5): the one item's two texts.
extern const char kMenuClosePort[];       // "关闭串口(&O)"
extern const char kMenuOpenPort[];        // "打开串口(&O)"
// The file item while a file goes out.
extern const char kMenuStopSendFile[];    // "停止发送文件(&E)"
// The state pane: the port's name, then kPaneOpening or kPaneClosed (the worker's own reports
// say the rest, serial/SerialTexts.h).
extern const char kPaneOpening[];         // " 正在打开…"
extern const char kPaneClosed[];          // " 已关闭"
// A file send in the state pane: its progress, then how it ended with the bytes sent
// (kPaneFileBytes, or kPaneFileBytesOf for a file of known size).
extern const char kPaneFilePercent[];     // "发送文件 " + percent + "%"
extern const char kPaneFileSent[];        // "发送文件 %lld 字节"
extern const char kPaneFileFinished[];    // "发送文件完成："
extern const char kPaneFileStopped[];     // "发送文件已停止："
extern const char kPaneFileEnded[];       // "发送文件已中断（串口已关闭）："
extern const char kPaneFileFailed[];      // "发送文件失败："
extern const char kPaneFileBytes[];       // "%lld 字节"
extern const char kPaneFileBytesOf[];     // "%lld / %lld 字节"
// A failed file send's box: kSendFilePrefix + file name + kSendFileFailed + bytes + ": " + why.
extern const char kSendFileFailed[];      // ")发送失败，已发送 "
extern const char kFileFailNoPort[];      // "串口未打开"
extern const char kFileFailDeviceGone[];  // "设备已断开"
extern const char kFileFailRead[];        // "读取文件失败: "
extern const char kFileFailWrite[];       // "写入串口失败: "
}  // namespace ui_text
