// The settings kept from one run to the next: what a file gives at start (a first start without
// one, good values, missing ones, bad ones, a file that cannot be read) and what is written at the
// end, through the application's profile in a folder of the test's own (XDG_CONFIG_HOME).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/KeptSettings.h"
#include "framework/app/win_app.h"

namespace {

namespace fs = std::filesystem;

class KeptSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvelo-kept-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        m_saved = getenv("XDG_CONFIG_HOME") != nullptr ? std::optional<std::string>(getenv("XDG_CONFIG_HOME"))
                                                       : std::nullopt;
        setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
        m_app.SetRegistryKey("Tarvelo");
    }
    void TearDown() override
    {
        if (m_saved)
            setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(m_home);
    }

    // The file in the folder XDG_CONFIG_HOME names now (m_home, or a case's folder inside it).
    static std::string File() { return std::string(getenv("XDG_CONFIG_HOME")) + "/tarvelo/tarvelo.conf"; }
    static void WriteFile(const std::string& text)
    {
        fs::create_directories(fs::path(File()).parent_path());
        std::ofstream(File()) << text;
    }
    std::string ReadFile() const
    {
        std::stringstream text;
        text << std::ifstream(File()).rdbuf();
        return text.str();
    }

    std::string m_home;
    std::optional<std::string> m_saved;
    CWinApp m_app{"tarvelo"};
};

void ExpectSettings(const StartSettings& s, const char* port, const char* baud, const char* dataBits,
                    int stopBits, int parity)
{
    EXPECT_EQ(s.port, CString(port));
    EXPECT_EQ(s.baud, CString(baud));
    EXPECT_EQ(s.dataBits, CString(dataBits));
    EXPECT_EQ(s.stopBits, stopBits);
    EXPECT_EQ(s.parity, parity);
}

TEST_F(KeptSettingsTest, TheFileIsTheApplicationsOwnInTheUsersConfigFolder)
{
    EXPECT_EQ(m_app.GetProfilePath(), CString(File().c_str()));
    setenv("XDG_CONFIG_HOME", "relative/folder", 1);
    const char* home = getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(m_app.GetProfilePath(), CString((std::string(home) + "/.config/tarvelo/tarvelo.conf").c_str()))
        << "a relative XDG_CONFIG_HOME is not taken";
}

TEST_F(KeptSettingsTest, AFirstStartHasTheDefaultsAndSaysNothing)
{
    std::string problem;
    ExpectSettings(LoadKeptSettings(m_app, problem), "com1", "9600", "8", 0, 0);
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(fs::exists(File())) << "reading makes no file";
}

TEST_F(KeptSettingsTest, WhatIsWrittenAtTheEndIsReadAtTheNextStart)
{
    std::string problem;
    ASSERT_TRUE(SaveKeptSettings(m_app, StartSettings{"ttyUSB0", "0115200", "7", 1, 2}, problem)) << problem;
    const std::string text = ReadFile();
    for (const char* line :
         {"[settings]", "port=ttyUSB0", "baud=115200", "data-bits=7", "stop-bits=1.5", "parity=even"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << text;
    ExpectSettings(LoadKeptSettings(m_app, problem), "ttyUSB0", "115200", "7", 1, 2);
    EXPECT_EQ(problem, "");

    // Values the fields may hold that the command line refuses are not kept: the next start
    // takes their defaults, and the rest as kept.
    ASSERT_TRUE(SaveKeptSettings(m_app, StartSettings{"", "fast", "9", 2, 4}, problem)) << problem;
    EXPECT_EQ(ReadFile().find("baud"), std::string::npos) << ReadFile();
    ExpectSettings(LoadKeptSettings(m_app, problem), "com1", "9600", "8", 2, 4);
    EXPECT_EQ(problem, "");
}

TEST_F(KeptSettingsTest, AFileWithABadValueIsIgnoredWithOneLine)
{
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"[settings]\nport=ttyUSB1\nbaud=fast\n",
         "invalid value 'fast' for baud (a whole number from 1 to 2147483647)"},
        {"[settings]\nport=ttyUSB1\ndata-bits=9\n", "invalid value '9' for data-bits (5, 6, 7 or 8)"},
        {"[settings]\nport=ttyUSB1\nstop-bits=3\n", "invalid value '3' for stop-bits (1, 1.5 or 2)"},
        {"[settings]\nport=ttyUSB1\nparity=often\n",
         "invalid value 'often' for parity (none, odd, even, mark or space)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case in a folder of its own: two of these files have the same size, and within one
        // process QSettings takes an unchanged size and time stamp for an unchanged file.
        const std::string home = m_home + "/case" + std::to_string(n++);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        WriteFile(c.file);
        std::string problem;
        ExpectSettings(LoadKeptSettings(m_app, problem), "com1", "9600", "8", 0, 0);
        EXPECT_EQ(problem, "the kept settings in " + File() + " are ignored: " + c.why);
    }
}

TEST_F(KeptSettingsTest, MissingEntriesKeepTheirDefaultsAndAPortMayLookLikeAnOption)
{
    WriteFile("[settings]\nport=-odd,name\nparity=Mark\n");
    std::string problem;
    ExpectSettings(LoadKeptSettings(m_app, problem), "-odd,name", "9600", "8", 0, 3);
    EXPECT_EQ(problem, "");
}

TEST_F(KeptSettingsTest, AFileThatCannotBeReadOrWrittenIsReportedAndLeftAlone)
{
    fs::create_directories(File()); // a folder where the file should be
    std::string problem;
    ExpectSettings(LoadKeptSettings(m_app, problem), "com1", "9600", "8", 0, 0);
    EXPECT_EQ(problem, "the kept settings in " + File() + " are ignored: not a file");
    problem.clear();
    EXPECT_FALSE(SaveKeptSettings(m_app, StartSettings{}, problem));
    EXPECT_EQ(problem.rfind("cannot keep the settings in " + File() + ": ", 0), 0u) << problem;
    EXPECT_TRUE(fs::is_directory(File()));
}

} // namespace
