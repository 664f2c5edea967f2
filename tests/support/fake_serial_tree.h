// A fake sysfs tree and a fake /dev in a temporary directory, as the serial port list reads them
// (platform/serial/serial_ports.h): class/tty entries with their "dev", "type" and "device"
// attributes, device nodes (empty regular files: nothing ever opens them) and /dev/serial/by-id
// links. Removed with everything in it when the object goes.
#pragma once

#include <optional>
#include <string>

namespace tarvelo_test {

struct FakeTty {
    std::string name;                // as sysfs names it: "ttyUSB0", "rfcomm0"
    std::string dev = "188:0";       // its device number
    bool device = true;              // it has a "device" link (hardware behind it)
    std::string driver = "ftdi_sio"; // that device's driver; empty: no driver bound
    std::optional<int> uartType{};   // the serial core's "type" attribute, for a UART
    bool node = true;                // its node is there under /dev
};

class FakeSerialTree {
public:
    FakeSerialTree();
    ~FakeSerialTree();
    FakeSerialTree(const FakeSerialTree&) = delete;
    FakeSerialTree& operator=(const FakeSerialTree&) = delete;

    const std::string& sys() const { return m_sys; }
    const std::string& dev() const { return m_dev; }

    void AddTty(const FakeTty& tty);
    // What unplugging does: the class entry and the node go.
    void RemoveTty(const std::string& name);
    // A link dev/serial/by-id/<link> with the target `target` (relative as udev makes them,
    // "../../ttyUSB0", or absolute).
    void AddById(const std::string& link, const std::string& target);
    void RemoveById(const std::string& link);
    // class/tty/console/active, as the kernel lists the consoles ("tty0 ttyS0").
    void SetConsole(const std::string& active);

private:
    std::string m_root;
    std::string m_sys;
    std::string m_dev;
};

} // namespace tarvelo_test
