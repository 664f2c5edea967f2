// Fake sysfs and /dev trees for the serial port list.
#include "tests/support/fake_serial_tree.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tarvelo_test {
namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders first, so callers can name a file at any depth; an existing
// file is overwritten.
void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream file(path);
    file << text;
    EXPECT_TRUE(file.good()) << path;
}

} // namespace

FakeSerialTree::FakeSerialTree()
{
    std::string pattern = (fs::temp_directory_path() / "tarvelo-serial-tree-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards. On
    // failure m_root stays empty, which tells the destructor that there is nothing to delete.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp " << pattern;
        return;
    }
    m_root = pattern;
    m_sys = m_root + "/sys";
    m_dev = m_root + "/dev";
    fs::create_directories(m_sys + "/class/tty");
    fs::create_directories(m_dev);
}

FakeSerialTree::~FakeSerialTree()
{
    std::error_code ignored;
    if (!m_root.empty())
        fs::remove_all(m_root, ignored);
}

// Builds the class entry first, then the optional parts. The links are made with calls that throw
// if the name exists, so a port with a device must be removed before it is added again.
void FakeSerialTree::AddTty(const FakeTty& tty)
{
    const fs::path entry = fs::path(m_sys) / "class/tty" / tty.name;
    fs::create_directories(entry);
    WriteFile(entry / "dev", tty.dev + "\n");
    if (tty.uartType)
        WriteFile(entry / "type", std::to_string(*tty.uartType) + "\n");
    if (tty.device) {
        // The device the port belongs to, and its driver's directory, as sysfs links them.
        const fs::path device = fs::path(m_sys) / "devices" / ("device-of-" + tty.name);
        fs::create_directories(device);
        fs::create_directory_symlink(device, entry / "device");
        if (!tty.driver.empty()) {
            // The driver's directory is shared by the ports that name the same driver, which is
            // why RemoveTty leaves it in place.
            const fs::path driver = fs::path(m_sys) / "bus/drivers" / tty.driver;
            fs::create_directories(driver);
            fs::create_directory_symlink(driver, device / "driver");
        }
    }
    if (tty.node) {
        std::string nodeName = tty.name;
        // sysfs writes a '/' in a device name as '!', so the name "a!b" gets its node at a/b under
        // the fake /dev.
        for (char& c : nodeName)
            c = c == '!' ? '/' : c;
        WriteFile(fs::path(m_dev) / nodeName, "");
    }
}

// The error codes are dropped, so a port without a device or node, or one already gone, is no
// failure. Links in by-id stay and then dangle, until RemoveById takes them away.
void FakeSerialTree::RemoveTty(const std::string& name)
{
    std::error_code ignored;
    fs::remove_all(fs::path(m_sys) / "class/tty" / name, ignored);
    fs::remove_all(fs::path(m_sys) / "devices" / ("device-of-" + name), ignored);
    fs::remove(fs::path(m_dev) / name, ignored);
}

void FakeSerialTree::AddById(const std::string& link, const std::string& target)
{
    const fs::path byId = fs::path(m_dev) / "serial/by-id";
    fs::create_directories(byId);
    // The target is stored as given and need not exist. A relative one is resolved from
    // serial/by-id, so "../../ttyUSB0" leads to ttyUSB0 directly under the fake /dev.
    fs::create_symlink(target, byId / link);
}

void FakeSerialTree::RemoveById(const std::string& link)
{
    std::error_code ignored;
    // Removes the link itself, not the node it points to.
    fs::remove(fs::path(m_dev) / "serial/by-id" / link, ignored);
}

// Each call replaces the whole list of consoles.
void FakeSerialTree::SetConsole(const std::string& active)
{
    WriteFile(fs::path(m_sys) / "class/tty/console/active", active + "\n");
}

} // namespace tarvelo_test
