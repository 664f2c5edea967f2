// Compiled with the GBK execution character set (see cmake/TarveloTexts.cmake).
#include "ui/UiTexts.h"

namespace ui_text {
// %lld needs a 64-bit argument, which the dialog's long long counters supply; change the specifier
// and the argument's type only together.
const char kSendPaneFormat[] = "发送 %lld";
const char kReceivePaneFormat[] = "接收 %lld";
// Matches what kSendPaneFormat yields for a count of 0, so a change of wording belongs in both.
const char kSendPaneInitial[] = "发送 0";
const char kReceivePaneInitial[] = "接收 0";
const char kCaptionFormat[] = "(%lld)Lunqeta";
const char kThreadStartFailed[] = "监听线程创建失败！";
const char kReceiveBoxName[] = "接收区";
const char kLinkAddress[] = "http://tarvelo.example.com/blog/";
// Repeats kLinkAddress in full after the padding, so a new address has to be entered in both
// strings.
const char kLinkPaneText[] = "                             http://tarvelo.example.com/blog/";
const char kMenuDtr[] = "DTR(&D)";
const char kMenuRts[] = "RTS(&S)";
const char kMenuSendBreak[] = "发送 Break(&B)";
const char kMenuLogToFile[] = "记录到文件(&L)…";
const char kMenuFollowNewData[] = "跟随最新数据(&F)";
const char kMenuAutoReconnect[] = "自动重连(&R)";
const char kMenuUtf8Text[] = "UTF-8 文本(&U)";
const char kMenuSendFile[] = "发送文件(&E)…";
const char kMenuLineEnd[] = "发送行尾(&W)";
const char kMenuLineEndNone[] = "无";
const char kMenuLineEndCr[] = "CR";
const char kMenuLineEndLf[] = "LF";
const char kMenuLineEndCrLf[] = "CR LF";
const char kMenuTimestamps[] = "时间戳(&T)";
const char kMenuFind[] = "查找(&I)…";
// Every character here needs a GBK code, the curly quotes and the ellipses included, because the
// literals are converted at compile time.
const char kFindNotFoundPrefix[] = "找不到“";
const char kFindNotFoundSuffix[] = "”";
const char kFindSearching[] = "正在查找（Esc 停止）… ";
const char kFindCancelled[] = "查找已停止";
const char kSendFileDialogTitle[] = "发送文件";
const char kSendFilePrefix[] = "发送文件(";
const char kLogDialogTitle[] = "记录到文件";
const char kLogFilePrefix[] = "记录文件(";
// The leading parenthesis closes the one opened by kLogFilePrefix or kSendFilePrefix: a.txt gives
// "记录文件(a.txt)打开失败: " before the reason.
const char kLogOpenFailed[] = ")打开失败: ";
const char kLogWriteFailed[] = ")写入失败，记录已停止: ";
// Shares the access key O with kMenuOpenPort, so the key stays the same whichever text the item
// shows.
const char kMenuClosePort[] = "关闭串口(&O)";
const char kMenuOpenPort[] = "打开串口(&O)";
const char kMenuStopSendFile[] = "停止发送文件(&E)";
const char kPaneOpening[] = " 正在打开…";
const char kPaneClosed[] = " 已关闭";
const char kPaneFilePercent[] = "发送文件 ";
const char kPaneFileSent[] = "发送文件 %lld 字节";
const char kPaneFileFinished[] = "发送文件完成：";
const char kPaneFileStopped[] = "发送文件已停止：";
const char kPaneFileEnded[] = "发送文件已中断（串口已关闭）：";
const char kPaneFileFailed[] = "发送文件失败：";
const char kPaneFileBytes[] = "%lld 字节";
// Bytes sent come first, then the file's size: 512 and 2048 give "512 / 2048 字节".
const char kPaneFileBytesOf[] = "%lld / %lld 字节";
const char kSendFileFailed[] = ")发送失败，已发送 ";
const char kFileFailNoPort[] = "串口未打开";
const char kFileFailDeviceGone[] = "设备已断开";
const char kFileFailRead[] = "读取文件失败: ";
const char kFileFailWrite[] = "写入串口失败: ";
}  // namespace ui_text
