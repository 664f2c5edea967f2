// The UTF-8 tick of the system menu, through the real dialog over a pseudo-terminal: the receive
// box's text form reads the bytes as UTF-8 (split characters joining up, one replacement
// character per bad byte), the send box's text goes out as UTF-8, and the bytes, the counts, the
// hex form and the tick's absence leave everything as it was.
#include <unistd.h>

#include "framework/strings/gbk.h"
#include "framework/windows/menu.h"
#include "platform/messages/window_messages.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

class Utf8TextTest : public MainDialogTest {
protected:
    void ToggleUtf8() { ChooseSystemMenuItem(IDM_UTF8_TEXT); }
    bool Ticked() const
    {
        for (const CMenu::Item& item : dlg->GetSystemMenu(FALSE)->Items()) {
            if (item.id == IDM_UTF8_TEXT)
                return (item.flags & MF_CHECKED) != 0;
        }
        return false;
    }
    // The receive box as the user sees it: its rows on screen, joined.
    QString Shown(const QString& joiner = QStringLiteral("\n"))
    {
        PumpFor(50ms); // one frame
        return ReceiveView()->VisibleLines().join(joiner);
    }
    std::string Hex(const std::string& bytes)
    {
        std::string hex;
        char pair[4];
        for (unsigned char b : bytes) {
            std::snprintf(pair, sizeof pair, "%02x ", b);
            hex += pair;
        }
        return hex;
    }
};

TEST_F(Utf8TextTest, ReceivedTextReadsAsUtf8WithTheBytesCountsAndHexUnchanged)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    EXPECT_FALSE(Ticked());
    ToggleUtf8();
    EXPECT_TRUE(Ticked());

    // Wide and narrow characters of two, three and four bytes; the emoji split across two reads.
    const std::string first = "\xE6\xB8\xA9\xE5\xBA\xA6 23.6\xE2\x84\x83 \xC3\xA9 \xF0\x9F";
    ASSERT_TRUE(WriteToPort(first));
    ASSERT_TRUE(WaitForReceiveCount(static_cast<long long>(first.size())));
    EXPECT_EQ(Shown(), QString::fromUtf8("温度 23.6℃ é "));
    const std::string rest = "\x98\x80!";
    ASSERT_TRUE(WriteToPort(rest));
    ASSERT_TRUE(WaitForReceiveCount(static_cast<long long>(first.size() + rest.size())));
    EXPECT_EQ(Shown(), QString::fromUtf8("温度 23.6℃ é 😀!"));

    // Bad bytes: a cut sequence, a stray continuation byte, an overlong form, a surrogate, 0xFF;
    // each bad byte one replacement character, the good ones around them kept.
    const std::string bad = "#\xE4\xB8Z\x80\xC0\xAF\xED\xA0\x80\xFF\xE4\xB8\xAD";
    ASSERT_TRUE(WriteToPort(bad));
    const std::string all = first + rest + bad;
    ASSERT_TRUE(WaitForReceiveCount(static_cast<long long>(all.size())));
    EXPECT_EQ(Shown(),
              QString::fromUtf8("温度 23.6℃ é 😀!#\uFFFD\uFFFDZ\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD中"));

    // What the dialog holds and counts is the bytes themselves.
    EXPECT_TRUE(dlg->m_strRecvText == CString(all.data(), static_cast<CString::size_type>(all.size())));
    EXPECT_TRUE(dlg->m_strRecvHex == CString(Hex(all).c_str()));
    EXPECT_TRUE(ReceiveBoxText() == dlg->m_strRecvText);
    EXPECT_TRUE(Caption() == CString(("(" + std::to_string(all.size()) + ")Lunqeta").c_str()));

    // The hex form is the hex form; back to text, the whole history reads as UTF-8 again.
    Click(IDC_CHECK_HEX_DISPLAY);
    EXPECT_TRUE(ReceiveBoxText() == CString(Hex(all).c_str()));
    EXPECT_EQ(Shown(QString()), QString::fromStdString(Hex(all)));
    Click(IDC_CHECK_HEX_DISPLAY);
    EXPECT_TRUE(Shown().startsWith(QString::fromUtf8("温度 23.6℃ é 😀!")));

    // Without the tick the same bytes read as GBK, at once.
    ToggleUtf8();
    EXPECT_FALSE(Ticked());
    EXPECT_TRUE(Shown().startsWith(GbkToUnicode(std::string_view("\xE6\xB8\xA9\xE5\xBA\xA6"))));
    EXPECT_EQ(dlg->m_nRecvCount, static_cast<long long>(all.size()));
}

TEST_F(Utf8TextTest, TheSendBoxTextGoesOutAsUtf8OnlyWhileTicked)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    dlg->SetDlgItemText(IDC_EDIT_SEND, Gbk("温度℃"));

    Click(IDC_BUTTON_SEND); // not ticked: GBK, as the design has it
    std::vector<std::uint8_t> got = pty->ReadFromMaster(6, 5s);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0xCE, 0xC2, 0xB6, 0xC8, 0xA1, 0xE6}));
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_nSendCount == 6; }));

    ToggleUtf8();
    Click(IDC_BUTTON_SEND);
    got = pty->ReadFromMaster(9, 5s);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0xE6, 0xB8, 0xA9, 0xE5, 0xBA, 0xA6, 0xE2, 0x84, 0x83}));
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_nSendCount == 15; }));

    // Hex pairs stay hex pairs.
    Click(IDC_CHECK_HEX_SEND);
    dlg->SetDlgItemText(IDC_EDIT_SEND, "e6b8");
    Click(IDC_BUTTON_SEND);
    got = pty->ReadFromMaster(2, 5s);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0xE6, 0xB8}));
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_nSendCount == 17; }));
}

} // namespace
} // namespace tarvelo_test
