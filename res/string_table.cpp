// Compiled with the GBK execution character set: the texts reach the program as GBK bytes.
#include "res/string_table.h"

#include "res/resource.h"

namespace res {

// The views point into string literals, so they stay valid for the whole run and nothing is
// allocated. Their length counts GBK bytes, not characters: the About text has 17 characters but
// 19 bytes, as each of its two Chinese characters takes two.
std::optional<std::string_view> FindString(UINT id)
{
    switch (id) {
    case IDS_ABOUTBOX:
        // The ampersand makes A the item's menu mnemonic; it is not displayed as a character.
        return std::string_view("关于 Tarvelo(&A)...");
    case IDS_HELP_TEXT:
        // The adjacent literals join into one string, so a paragraph ends only where \n is
        // written; a source line without it runs on into the next. The text spells out menu items,
        // command-line options and the settings path, so a change to any of these has to be
        // repeated here.
        return std::string_view(
            "Tarvelo 串口调试\n"
            "\n"
            "选择串口、波特率、数据位、停止位和检验位后，程序立即按这些设置打开串口并接收数据。\n"
            "“Hex显示”以十六进制显示接收到的字节，“暂停接收”丢弃新到的字节，“清空显示”清空接收区。\n"
            "在发送框中输入文本后点击“发送”；勾选“Hex”时按两位十六进制数发送（如 5ee5 表示 0x5e 0xe5）；勾选“自动”时按间隔（毫秒）周期发送。\n"
            "\n"
            "Hex 发送：发送框的文本按位置每两个字符分为一组（第 1、2 个字符，第 3、4 个字符……），每组按一个十六进制数读取，"
            "发送其低 8 位；组内开头的空白被跳过，可带正负号，读到不是十六进制数字的字符即停止。两组之间不要加空格：空格也是字符，"
            "会使其后的分组错位。例如 5ee5 发送 5e e5；0d0a 发送 0d 0a（换行 CR LF，发送框本身不加换行）；“AA 55 ”发送 aa 05 05"
            "（分组为“AA”“ 5”“5 ”）；字符个数为奇数时什么也不发送，并弹出提示框。\n"
            "\n"
            "系统菜单：在对话框的空白处单击右键，或按 Shift+F10 打开；菜单键在文本框（接收区、发送框、间隔和各组合框的输入栏）"
            "中打开该文本框自己的菜单，在别处打开系统菜单。除窗口命令和“关于”外，还有这些工具："
            "DTR、RTS（勾选时拉高该线，包括以后打开的串口）；发送 Break（线路保持 Break 状态 250 毫秒，没有 Break 的设备如伪终端上不做任何事）；"
            "记录到文件…（把收到的每个字节原样追加到所选文件，再选一次停止；写入失败或文件被删除时停止并提示）；"
            "跟随最新数据（接收区随新数据滚动到末尾）。\n"
            "\n"
            "串口名：com1、com2……即 /dev/ttyS0、/dev/ttyS1……；ttyUSB0（USB 串口）、ttyACM0、pts/3 等为 /dev 下的设备名；"
            "也可以填绝对路径，如 /dev/serial/by-id/ 下不随插拔改变的名称。下拉列表列出本机现有的串口，每次打开下拉列表时刷新。\n"
            "串口打开失败时，程序在标准错误输出中写一行原因。若原因是权限不足（permission denied），"
            "请把用户加入 dialout 组（sudo adduser 用户名 dialout），然后注销并重新登录。\n"
            "串口设备被拔出、复位或断电时，程序立即放开它，不弹出提示，只在标准错误输出中写一行。"
            "系统菜单中的“自动重连”（默认勾选）勾选时，同一串口名下的设备一出现，程序就按当前设置自动重新打开它，"
            "接收、计数、记录和自动发送照常继续；设备不在期间的发送被丢弃。打开时设备不存在也同样等待它出现。\n"
            "\n"
            "命令行：tarvelo [串口] [--baud 波特率] [--data-bits 5..8] [--stop-bits 1|1.5|2] "
            "[--parity none|odd|even|mark|space]，程序以给出的设置启动，串口只打开一次；"
            "tarvelo --help 列出全部选项。\n"
            "程序退出时把串口和四项线路设置保存在 ~/.config/tarvelo/tarvelo.conf（设置了 XDG_CONFIG_HOME 时为 "
            "$XDG_CONFIG_HOME/tarvelo/tarvelo.conf），下次启动时沿用；命令行给出的值优先。"
            "文件无法读取或含有无效的值时忽略整个文件，并在标准错误输出中写一行。\n"
            "系统菜单的“UTF-8 文本”：勾选后接收区的文本按 UTF-8 显示，发送框的文本按 UTF-8 发送；"
            "收到的字节、计数、Hex 显示和接收记录不变。\n"
            "系统菜单的“发送文件…”：选择文件后逐字节发送其内容并计入“发送”计数；再次选择该项停止发送，"
            "更改串口或设置也会结束发送；结束时在标准错误输出中写一行，说明发送了多少字节及结束原因。\n"
            "\n"
            "按 Enter 或 Esc 键退出程序；收到 SIGTERM、SIGINT（终端中的 Ctrl+C）或 SIGHUP 时同样退出："
            "恢复串口原来的线路状态，写完接收记录，并保存设置。");
    // Nothing is distinct from an empty string, so a caller can tell a missing id, such as 100,
    // from a blank text.
    default:
        return std::nullopt;
    }
}

}  // namespace res
