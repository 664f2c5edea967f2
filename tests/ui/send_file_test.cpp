// Sending a file from the system menu, through the real dialog over a pseudo-terminal: the far
// end receives the file byte for byte, the send count follows, and the send ends as it should
// (finished, stopped, ended by a restart, failed when the device vanishes), each end told in one
// line on standard error.
#include <unistd.h>

#include <QTimer>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "framework/windows/file_dialog.h"
#include "platform/messages/window_messages.h"
#include "tests/support/stderr_capture.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

class SendFileTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        char dir[] = "/tmp/tarvelo-send-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
    }

    void TearDown() override
    {
        MainDialogTest::TearDown();
        framework_test::SetOpenFileChooser({});
        std::remove(FilePath().c_str());
        ::rmdir(m_dir.c_str());
    }

    std::string FilePath() const { return m_dir + "/payload.bin"; }

    void WriteFile(const std::string& bytes)
    {
        std::FILE* file = std::fopen(FilePath().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }

    void Choose(UINT command) { ChooseSystemMenuItem(command); }

    // Starts sending `path` through the open-dialog seam.
    void SendFile(const std::string& path)
    {
        framework_test::SetOpenFileChooser([path] { return std::optional<std::string>(path); });
        Choose(IDM_SEND_FILE);
    }

    // What the far end has read so far, kept across calls; reads without blocking while the
    // dialog goes on handling its messages.
    bool ReadAtFarEnd(std::size_t count, std::chrono::milliseconds timeout = 60s)
    {
        return PumpUntil(
            [&] {
                char buffer[65536];
                ssize_t got = 0;
                while ((got = ::read(pty->masterFd(), buffer, sizeof buffer)) > 0)
                    received.append(buffer, static_cast<std::size_t>(got));
                return received.size() >= count;
            },
            timeout);
    }

    // Reads for a while and says whether the far end got nothing more.
    bool NothingMoreArrives()
    {
        const std::size_t before = received.size();
        ReadAtFarEnd(before + 1, 400ms);
        return received.size() == before;
    }

    std::string m_dir;
    std::string received;
};

std::string AllByteValues()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

std::string RandomBytes(std::size_t size)
{
    std::mt19937 random(26);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST_F(SendFileTest, EveryByteValueAndAFewMegabytesArriveExactlyAndAreCounted)
{
    StandardErrorCapture capture;
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    for (const std::string& content : {AllByteValues(), RandomBytes(2 * 1024 * 1024 + 7)}) {
        SCOPED_TRACE(content.size());
        received.clear();
        const long long countBefore = dlg->m_nSendCount;
        WriteFile(content);
        SendFile(FilePath());
        ASSERT_TRUE(ReadAtFarEnd(content.size())) << received.size() << " of " << content.size();
        EXPECT_TRUE(received == content) << "the bytes differ";
        EXPECT_TRUE(PumpUntil([&] {
            return dlg->m_nSendCount == countBefore + static_cast<long long>(content.size());
        })) << dlg->m_nSendCount - countBefore;
        EXPECT_TRUE(NothingMoreArrives());
        EXPECT_TRUE(PumpUntil([&] {
            return capture
                       .LinesWith(std::to_string(content.size()) + " of " + std::to_string(content.size()) +
                                  " bytes sent, finished")
                       .size() == 1;
        }));
    }
    // Nothing was received: the receive count and caption are as they were.
    EXPECT_EQ(dlg->m_nRecvCount, 0);
    EXPECT_TRUE(PaneText(0) == Gbk(("发送 " + std::to_string(dlg->m_nSendCount)).c_str()));
}

TEST_F(SendFileTest, ChoosingTheItemAgainStopsAndTheNextChoiceStartsAfresh)
{
    StandardErrorCapture capture;
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    const std::string content = RandomBytes(2 * 1024 * 1024);
    WriteFile(content);
    SendFile(FilePath());
    ASSERT_TRUE(ReadAtFarEnd(100000));
    Choose(IDM_SEND_FILE); // stops it
    ASSERT_TRUE(PumpUntil([&] { return capture.LinesWith("stopped").size() == 1; }));
    // Whatever was in flight arrives; then nothing more, and every byte that went out is counted.
    while (!NothingMoreArrives()) {
    }
    ASSERT_LT(received.size(), content.size());
    EXPECT_TRUE(received == content.substr(0, received.size()));
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_nSendCount == static_cast<long long>(received.size()); }))
        << dlg->m_nSendCount << " counted, " << received.size() << " arrived";
    EXPECT_NE(capture.LinesWith("stopped")[0].find(std::to_string(received.size()) + " of " +
                                                   std::to_string(content.size()) + " bytes sent"),
              std::string::npos)
        << capture.LinesWith("stopped")[0];

    // The next choice sends the file again from its start.
    const std::size_t first = received.size();
    WriteFile(AllByteValues());
    SendFile(FilePath());
    ASSERT_TRUE(ReadAtFarEnd(first + 256));
    EXPECT_TRUE(received.substr(first) == AllByteValues());
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_nSendCount == static_cast<long long>(first + 256); }));
}

TEST_F(SendFileTest, ASendRequestWaitsForTheFileAndARestartEndsTheFileKeepingTheCount)
{
    StandardErrorCapture capture;
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    const std::string content = RandomBytes(256 * 1024);
    WriteFile(content);
    SendFile(FilePath());
    ASSERT_TRUE(ReadAtFarEnd(1000));
    // A text send made meanwhile goes out after the file's last byte.
    dlg->SetDlgItemText(IDC_EDIT_SEND, "<after>");
    Click(IDC_BUTTON_SEND);
    ASSERT_TRUE(ReadAtFarEnd(content.size() + 7));
    EXPECT_TRUE(received == content + "<after>");
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_nSendCount == static_cast<long long>(content.size() + 7); }));

    // A settings change during a send ends it; what went out stays counted.
    received.clear();
    const std::string second = RandomBytes(4 * 1024 * 1024);
    WriteFile(second);
    SendFile(FilePath());
    ASSERT_TRUE(ReadAtFarEnd(50000));
    dlg->m_strBaud = "19200";
    dlg->RestartListenThread();
    ASSERT_TRUE(WaitForPortOpen(19200));
    ASSERT_TRUE(PumpUntil([&] { return capture.LinesWith("ended: the port was closed").size() == 1; }));
    while (!NothingMoreArrives()) {
    }
    EXPECT_LT(received.size(), second.size());
    EXPECT_TRUE(received == second.substr(0, received.size()));
    EXPECT_TRUE(PumpUntil(
        [&] { return dlg->m_nSendCount == static_cast<long long>(content.size() + 7 + received.size()); }));
}

TEST_F(SendFileTest, AVanishedDeviceFailsTheSendWithItsReason)
{
    StandardErrorCapture capture;
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    WriteFile(RandomBytes(4 * 1024 * 1024));
    SendFile(FilePath());
    ASSERT_TRUE(ReadAtFarEnd(20000));
    // A failed send also gives a box: read and dismiss it from a timer (it is modal).
    QStringList boxes;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        for (QMessageBox* box : VisibleMessageBoxes()) {
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    dismiss.start(20);
    pty->CloseMaster();
    ASSERT_TRUE(PumpUntil([&] { return capture.LinesWith("failed: write").size() == 1; }, 20s));
    // Every byte the line names was counted, and no more.
    ASSERT_TRUE(PumpUntil([] { return platform::PendingMessageCount() == 0; }));
    const long long counted = dlg->m_nSendCount;
    EXPECT_GE(counted, 20000);
    EXPECT_NE(capture.LinesWith("failed: write")[0].find(": " + std::to_string(counted) + " of "),
              std::string::npos)
        << capture.LinesWith("failed: write")[0] << " / " << counted;
    PumpFor(300ms);
    EXPECT_EQ(dlg->m_nSendCount, counted);
    // The item starts a new send now (the old one has ended), which fails too.
    SendFile(FilePath());
    EXPECT_TRUE(PumpUntil([&] { return capture.LinesWith("failed").size() == 2; }, 20s));
    EXPECT_TRUE(PumpUntil([&] { return boxes.size() == 2; }));
    for (const QString& text : boxes)
        EXPECT_TRUE(text.startsWith(Utf8(("发送文件(" + FilePath() + ")发送失败").c_str()))) << text.toStdString();
}

TEST_F(SendFileTest, AFileThatCannotBeOpenedIsReportedAndNothingIsSent)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    // The box is modal within the menu command: read and dismiss it from a timer.
    QStringList texts;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        for (QMessageBox* box : VisibleMessageBoxes()) {
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    dismiss.start(20);
    SendFile(m_dir + "/missing.bin");
    EXPECT_EQ(texts,
              QStringList{
                  Utf8(("发送文件(" + m_dir + "/missing.bin)打开失败: No such file or directory").c_str())});
    EXPECT_TRUE(NothingMoreArrives());
    EXPECT_EQ(dlg->m_nSendCount, 0);
}

} // namespace
} // namespace tarvelo_test
