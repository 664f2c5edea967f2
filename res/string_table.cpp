// Compiled with the GBK execution character set: the texts reach the program as GBK bytes.
#include "res/string_table.h"

#include "res/resource.h"

namespace res {

std::optional<std::string_view> FindString(UINT id)
{
    switch (id) {
    case IDS_ABOUTBOX:
        return std::string_view("关于 Tarvelo(&A)...");
    case IDS_HELP_TEXT:
        return std::string_view(
            "Tarvelo 串口调试\n"
            "\n"
            "选择串口、波特率、数据位、停止位和检验位后，程序立即按这些设置打开串口并接收数据。\n"
            "“Hex显示”以十六进制显示接收到的字节，“暂停接收”丢弃新到的字节，“清空显示”清空接收区。\n"
            "在发送框中输入文本后点击“发送”；勾选“Hex”时按两位十六进制数发送（如 5ee5 表示 0x5e 0xe5）；勾选“自动”时按间隔（毫秒）周期发送。");
    default:
        return std::nullopt;
    }
}

}  // namespace res
