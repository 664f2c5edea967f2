// The history store under CString: full blocks leave memory for a private, unnamed file and come
// back byte for byte; the budget holds; a failed write keeps everything in memory; dropping the
// history gives the disk space back; nothing named is ever on disk, whatever way the process ends.
#include "framework/strings/history_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "framework/strings/cstring.h"
#include "tests/support/child_run.h"
#include "tests/support/stderr_capture.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// The process's own memory (anonymous resident pages), in bytes.
std::int64_t AnonymousResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            std::int64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(random());
    return s;
}

std::string Repetitive(std::size_t n)
{
    static const std::string kLine = "I (1234) sensor: t=23.5 h=41%\r\n";
    std::string s;
    while (s.size() < n)
        s += kLine;
    s.resize(n);
    return s;
}

std::string HexOf(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
        hex += ' ';
    }
    return hex;
}

// The string's bytes, read as a reader of the history does: one chunk at a time.
std::string ReadBack(const CString& s)
{
    std::string out;
    s.ForEachChunk(0, s.GetLength(), [&out](const char* data, CString::size_type n) {
        out.append(data, static_cast<std::size_t>(n));
    });
    return out;
}

class HistoryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Named by the test, so that a child running it again finds the same folder.
        m_cache = std::filesystem::path(::testing::TempDir()) /
                  (std::string("tarvelo-history-") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_cache);
        ::setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
        // The child that checks the environment's budget must see it as the store read it.
        if (tarvelo_test::ChildRole("TARVELO_HISTORY_BUDGET_MB"))
            return;
        framework_test::ResetHistoryStore();
        framework_test::SetHistoryBudget(4 * kMiB);
    }
    void TearDown() override
    {
        framework_test::FailHistoryWrites(0);
        framework_test::SetHistoryBudget(history::kHistoryBudgetBytes);
        framework_test::ResetHistoryStore();
        std::error_code ignored;
        std::filesystem::remove_all(m_cache, ignored);
    }
    std::filesystem::path Folder() const { return m_cache / "tarvelo"; }
    // Names in the store's folder: there must never be one.
    std::vector<std::string> NamesInFolder() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Folder(), error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::filesystem::path m_cache;
};

TEST_F(HistoryStore, BlocksLeaveMemoryAndComeBackByteForByte)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"random text", RandomBytes(12 * kMiB + 777, 1)},
        {"random hex", HexOf(RandomBytes(4 * kMiB + 5, 2))},
        {"repetitive text", Repetitive(12 * kMiB + 3)},
        {"repetitive hex", HexOf(Repetitive(4 * kMiB + 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString s;
        // Appended as the receive path appends: in small pieces.
        for (std::size_t at = 0; at < c.bytes.size(); at += 3)
            s.Append(c.bytes.data() + at,
                     static_cast<CString::size_type>(std::min<std::size_t>(3, c.bytes.size() - at)));
        const history::Figures f = history::CurrentFigures();
        EXPECT_GT(f.blocksOnDisk, 0);
        EXPECT_LE(f.residentBytes, f.budgetBytes);
        EXPECT_TRUE(ReadBack(s) == c.bytes);
        // Single bytes and ranges from blocks on disk, in no particular order.
        std::mt19937 random(7);
        for (int i = 0; i < 200; ++i) {
            const auto at = static_cast<CString::size_type>(random() % c.bytes.size());
            ASSERT_EQ(s.GetAt(at), c.bytes[static_cast<std::size_t>(at)]) << at;
        }
        const CString::size_type from = CString::kBlockSize - 10;
        EXPECT_EQ(s.Mid(from, from + 3 * CString::kBlockSize),
                  c.bytes.substr(static_cast<std::size_t>(from),
                                 static_cast<std::size_t>(3 * CString::kBlockSize)));
        // A copy shares the blocks on disk; changing it reads them back for its own copies.
        CString copy = s;
        copy.SetAt(5, 'X');
        std::string changed = c.bytes;
        changed[5] = 'X';
        EXPECT_TRUE(ReadBack(copy) == changed);
        EXPECT_TRUE(ReadBack(s) == c.bytes);
        EXPECT_FALSE(copy == s);
        copy.SetAt(5, c.bytes[5]);
        EXPECT_TRUE(copy == s);
    }
    EXPECT_TRUE(NamesInFolder().empty());
}

TEST_F(HistoryStore, AFloodOf64MBStaysWithinAFewMBOfMemory)
{
    const std::int64_t before = AnonymousResidentBytes();
    CString text;
    CString hex;
    CString shown;
    const std::string line = "[ 1234.567] eth0: link up, 100 Mbps, full duplex, lpa 0x45e1\r\n";
    std::int64_t received = 0;
    std::int64_t peak = 0;
    for (std::uint32_t n = 0; received < 64 * kMiB; ++n) {
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c == '1' ? '0' + n % 10 : c);
            text.AppendFormat("%c", static_cast<int>(byte));
            hex.AppendFormat("%02x ", static_cast<unsigned>(byte));
            shown.AppendFormat("%c", static_cast<int>(byte));
        }
        received += static_cast<std::int64_t>(line.size());
        if (n % 4096 == 0)
            peak = std::max(peak, AnonymousResidentBytes() - before);
    }
    const history::Figures f = history::CurrentFigures();
    EXPECT_LE(f.residentBytes, 4 * kMiB);
    // Kept whole, the renderings would take 5 x 64 MB. What stays is the budget, the newest block
    // of each string, spare block memory and the compressor, some 25 MiB; the bound leaves room
    // for what a sanitizer adds to each page the program touches (ThreadSanitizer: 46 MiB).
    EXPECT_LT(peak, 96 * kMiB) << "5 x 64 MB of renderings";
    // The text and the shown text are the same bytes: stored once.
    EXPECT_LT(f.blocksOnDisk, (text.GetLength() + hex.GetLength()) / CString::kBlockSize + 2);
    EXPECT_LT(f.storedBytes, received);
    EXPECT_TRUE(text == shown);
    EXPECT_EQ(hex.GetLength(), 3 * text.GetLength());
    EXPECT_EQ(hex.Mid(hex.GetLength() - 6, hex.GetLength()), "0d 0a ");
}

TEST_F(HistoryStore, CopiesAreReadOnAnotherThreadWhileBlocksComeAndGo)
{
    // One thread appends and hands out copies; another reads each copy whole, reading back what
    // left memory meanwhile, while the appends send other blocks out.
    const std::string bytes = RandomBytes(24 * kMiB, 9);
    std::mutex lock;
    std::vector<CString> handed;
    bool done = false;
    bool allRight = true;
    std::thread reader([&] {
        for (;;) {
            CString copy;
            {
                std::lock_guard guard(lock);
                if (handed.empty() && done)
                    return;
                if (!handed.empty()) {
                    copy = std::move(handed.back());
                    handed.pop_back();
                }
            }
            if (copy.GetLength() > 0 &&
                ReadBack(copy) != bytes.substr(0, static_cast<std::size_t>(copy.GetLength())))
                allRight = false;
        }
    });
    CString s;
    for (std::size_t at = 0; at < bytes.size(); at += 768 * 1024) {
        s.Append(bytes.data() + at, 768 * 1024);
        std::lock_guard guard(lock);
        handed.push_back(s);
    }
    {
        std::lock_guard guard(lock);
        done = true;
    }
    reader.join();
    EXPECT_TRUE(allRight);
    EXPECT_GT(history::CurrentFigures().blocksOnDisk, 0);
}

TEST_F(HistoryStore, AFailedWriteKeepsEveryByteInMemoryAndSaysWhyOnce)
{
    const std::string bytes = RandomBytes(16 * kMiB, 3);
    tarvelo_test::StandardErrorCapture capture;
    framework_test::FailHistoryWrites(ENOSPC);
    CString s;
    s.Append(bytes.data(), static_cast<CString::size_type>(bytes.size()));
    CString more;
    more.Append(bytes.data(), static_cast<CString::size_type>(bytes.size()));
    const history::Figures f = history::CurrentFigures();
    EXPECT_TRUE(f.memoryOnly);
    EXPECT_EQ(f.blocksOnDisk, 0);
    EXPECT_GT(f.residentBytes, f.budgetBytes);
    EXPECT_TRUE(ReadBack(s) == bytes);
    EXPECT_TRUE(ReadBack(more) == bytes);
    const auto lines = capture.LinesWith("tarvelo: ");
    ASSERT_EQ(lines.size(), 1u) << capture.Text();
    EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("in memory"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(Folder().string()), std::string::npos) << lines[0];
}

TEST_F(HistoryStore, AFolderThatCannotBeMadeKeepsTheHistoryInMemory)
{
    // A file where the folder should be: no user, root included, can make a file in it.
    std::ofstream(Folder().string()) << "in the way";
    tarvelo_test::StandardErrorCapture capture;
    const std::string bytes = RandomBytes(8 * kMiB, 4);
    CString s(bytes);
    EXPECT_TRUE(history::CurrentFigures().memoryOnly);
    EXPECT_FALSE(history::CurrentFigures().fileOpen);
    EXPECT_TRUE(ReadBack(s) == bytes);
    EXPECT_EQ(capture.LinesWith("Not a directory").size(), 1u) << capture.Text();
}

TEST_F(HistoryStore, DroppingTheHistoryGivesTheDiskSpaceBackAtOnce)
{
    CString a(RandomBytes(12 * kMiB, 5));
    CString b(HexOf(Repetitive(4 * kMiB)));
    history::Figures f = history::CurrentFigures();
    ASSERT_GT(f.blocksOnDisk, 0);
    ASSERT_GT(f.fileBytes, 4 * kMiB);
    // One string dropped: its blocks' space goes back, the other's stays.
    a.Empty();
    f = history::CurrentFigures();
    EXPECT_GT(f.blocksOnDisk, 0);
    EXPECT_LT(f.fileBytes, 2 * kMiB);
    b.Empty();
    f = history::CurrentFigures();
    EXPECT_EQ(f.blocksOnDisk, 0);
    EXPECT_EQ(f.storedBytes, 0);
    EXPECT_EQ(f.fileBytes, 0);
}

TEST_F(HistoryStore, TheFileHasNoNameAndIsPrivateWhileInUse)
{
    CString s(RandomBytes(8 * kMiB, 6));
    ASSERT_TRUE(history::CurrentFigures().fileOpen);
    EXPECT_TRUE(NamesInFolder().empty());
    struct stat folder {};
    ASSERT_EQ(::stat(Folder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Among the process's descriptors: a file in the folder, unlinked, readable by the user only.
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error || target.rfind(Folder().string() + "/", 0) != 0)
            continue;
        ++found;
        EXPECT_NE(target.find("(deleted)"), std::string::npos) << target;
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_nlink, 0u);
    }
    EXPECT_EQ(found, 1);
}

TEST_F(HistoryStore, NothingIsLeftOnDiskWhenTheProcessIsKilled)
{
    if (tarvelo_test::ChildRole("TARVELO_HISTORY_KILL")) {
        CString s(RandomBytes(8 * kMiB, 7));
        if (history::CurrentFigures().blocksOnDisk == 0)
            std::_Exit(3);
        std::raise(SIGKILL);
    }
    ASSERT_EQ(tarvelo_test::RunThisTestInChild("TARVELO_HISTORY_KILL", "1"), -1);
    // The child made its folder (the same, through the same environment) and left nothing in it.
    EXPECT_TRUE(std::filesystem::exists(Folder()));
    EXPECT_TRUE(NamesInFolder().empty());
}

TEST_F(HistoryStore, TheEnvironmentCanOnlyLowerTheBudget)
{
    // Read at the store's start: checked in a child that starts with the variable set.
    if (const auto role = tarvelo_test::ChildRole("TARVELO_HISTORY_BUDGET_MB")) {
        const std::int64_t budget = history::CurrentFigures().budgetBytes;
        const bool right = (*role == "3" && budget == 3 * kMiB) ||
                           (*role == "100000" && budget == history::kHistoryBudgetBytes) ||
                           (*role == "lots" && budget == history::kHistoryBudgetBytes);
        std::_Exit(right ? 0 : 1);
    }
    for (const char* value : {"3", "100000", "lots"})
        EXPECT_EQ(tarvelo_test::RunThisTestInChild("TARVELO_HISTORY_BUDGET_MB", value), 0) << value;
}

} // namespace
