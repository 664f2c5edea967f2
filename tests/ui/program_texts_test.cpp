// The program's texts are written in UTF-8 in the source and must reach it as GBK bytes, whatever
// unit holds them: a unit compiled without the GBK execution character set would give UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "res/resource.h"
#include "res/string_table.h"
#include "serial/SerialTexts.h"
#include "ui/UiTexts.h"

namespace {

struct TextCase {
    const char* name;
    std::string actual;
    const char* gbk;
};

TEST(ProgramTexts, ReachTheProgramAsGbkBytes)
{
    const TextCase cases[] = {
        {"string table", std::string(res::FindString(IDS_ABOUTBOX).value_or("")),
         "\xb9\xd8\xd3\xda Tarvelo(&A)..."},
        {"status pane format", ui_text::kReceivePaneFormat, "\xbd\xd3\xca\xd5 %lld"},
        {"thread start failure", ui_text::kThreadStartFailed,
         "\xbc\xe0\xcc\xfd\xcf\xdf\xb3\xcc\xb4\xb4\xbd\xa8\xca\xa7\xb0\xdc\xa3\xa1"},
        {"port prefix", serial_text::kPortPrefix, "\xb4\xae\xbf\xda("},
        {"open failure", serial_text::kOpenFailed, ")\xb4\xf2\xbf\xaa\xca\xa7\xb0\xdc!"},
        {"hex format message", serial_text::kHexFormatMessage,
         "Hex\xca\xfd\xbe\xdd\xb8\xf1\xca\xbd\xb2\xbb\xb6\xd4\xa3\xac"
         "2\xb8\xf6\xd7\xd6\xb7\xfb\xd7\xe9\xb3\xc9\xd2\xbb\xb8\xf6\xca\xfd\xbe\xdd\xa1\xa3\xc8\xe7"
         "5ee5\xb1\xed\xca\xbe"
         "0x5e0xe5"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.actual, std::string(c.gbk)) << c.name;
}

// The F1 help text tells the port names (comN, a device under /dev, an absolute path), what to do
// when the port may not be used, what happens when a device goes away, letting the port go and
// a file send's stop, where the settings are kept, and how the program ends (keys and signals).
TEST(ProgramTexts, HelpTextExplainsPortNamesPermissionAndTheEnd)
{
    const std::string help(res::FindString(IDS_HELP_TEXT).value_or(""));
    for (const char* part : {"com1", "/dev/ttyS0", "ttyUSB0", "/dev/serial/by-id/", "permission denied",
                             "dialout", "sudo adduser", "Enter", "Esc", "--baud", "--parity", "--help", "UTF-8",
                             "~/.config/tarvelo/tarvelo.conf", "SIGTERM", "SIGHUP"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    // "重新登录" (log in again) and "退出程序" (ends the program), in GBK.
    EXPECT_NE(help.find("\xd6\xd8\xd0\xc2\xb5\xc7\xc2\xbc"), std::string::npos);
    EXPECT_NE(help.find("\xcd\xcb\xb3\xf6\xb3\xcc\xd0\xf2"), std::string::npos);
    // "自动重连": what happens when a device goes away and comes back.
    EXPECT_NE(help.find("\xd7\xd4\xb6\xaf\xd6\xd8\xc1\xac"), std::string::npos);
    // "发送文件" (sending a file), in GBK.
    EXPECT_NE(help.find("\xb7\xa2\xcb\xcd\xce\xc4\xbc\xfe"), std::string::npos);
    // "关闭串口" (letting the port go) and its keys, and "停止发送文件" (stopping a file send).
    EXPECT_NE(help.find("\xb9\xd8\xb1\xd5\xb4\xae\xbf\xda"), std::string::npos);
    EXPECT_NE(help.find("F6"), std::string::npos);
    EXPECT_NE(help.find("F5"), std::string::npos);
    EXPECT_NE(help.find("\xcd\xa3\xd6\xb9\xb7\xa2\xcb\xcd\xce\xc4\xbc\xfe"), std::string::npos);
}

// It also tells how to reach the system menu and its tools, and the hex rules with examples.
TEST(ProgramTexts, HelpTextExplainsTheSystemMenuAndHexSending)
{
    const std::string help(res::FindString(IDS_HELP_TEXT).value_or(""));
    // "系统菜单" (system menu), "右键" (right click), "记录到文件" (log to file), "奇数" (odd), in GBK.
    for (const char* part :
         {"\xcf\xb5\xcd\xb3\xb2\xcb\xb5\xa5", "\xd3\xd2\xbc\xfc", "Shift+F10", "DTR", "RTS", "Break",
          "\xbc\xc7\xc2\xbc\xb5\xbd\xce\xc4\xbc\xfe", "0d0a", "AA 55", "aa 05 05", "\xc6\xe6\xca\xfd"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    EXPECT_EQ(help.find("Alt+Space"), std::string::npos) << "the window manager takes it";
}

}  // namespace
