// The serial ports present on this machine, as the program's port list offers them.
//
// Contract (what program code may rely on):
// - ListSerialPorts() gives every serial device present, each under a name CreateFileA accepts
//   (serial_api.h), without repeats: first the kernel's names, then the stable names, each group
//   in natural order (a run of digits counts by its value: ttyUSB2 before ttyUSB10):
//   - the kernel's name of the device under /dev: "ttyUSB0" (a USB serial adapter), "ttyACM0" (a
//     USB modem or board), "ttyS4" (an on-board or plug-in UART), "ttyAMA0", "ttyXRUSB0",
//     "rfcomm0" (Bluetooth serial) and whatever other serial driver the kernel has;
//   - the stable names: the links under /dev/serial/by-id that lead to one of those devices,
//     as absolute paths ("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").
// - What is present is the kernel's view, read from sysfs (class/tty), never a list of guessed
//   names: a terminal device with hardware behind it, that is with a "device" link whose device
//   has a driver bound. A UART of the serial core (it has a "type" attribute) counts only when
//   its type is known (not 0): the kernel registers the legacy ports of a PC (ttyS0 to ttyS3, or
//   more) whether or not a chip answers there. Bluetooth serial (rfcomm*) has no device of its
//   own while it is not connected; the kernel lists it only while it is bound, so it counts.
//   Its node must also be there under /dev (sysfs writes a '/' of the name as '!').
// - Never offered: the console (every device named in class/tty/console/active, and any device
//   with the device number of a console, /dev/console, /dev/tty or a virtual console), which the
//   serial layer refuses to open anyway. Pseudo-terminals and other virtual terminals are not
//   offered either: they have no device behind them.
// - Nothing is opened to find out: it reads directory listings, symbolic links and the small
//   attribute files of sysfs ("type", "dev", "console/active") only. No device is touched.
// - A tree that cannot be read gives fewer names (none at all without sysfs); never a failure.
// The answer is of the moment it is asked: a device plugged in later shows in the next answer.
#pragma once

#include <string>
#include <vector>

namespace platform::serial {

// Where ListSerialPorts looks: the sysfs mount and the device directory. The names it gives are
// always those of the real /dev ("/dev/serial/by-id/..."), whichever tree `dev` is.
struct SerialPortRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
};

// The ports present in the trees `roots` names.
std::vector<std::string> ListSerialPorts(const SerialPortRoots& roots);

// The ports present on this machine (or in the trees the test seam below names).
std::vector<std::string> ListSerialPorts();

} // namespace platform::serial

namespace platform::serial_test {
// Test seam, not a product setting: makes ListSerialPorts() read a fake sysfs tree and a fake
// /dev instead of the machine's, until cleared. Used by the dialog's tests.
void SetSerialPortRoots(const std::string& sys, const std::string& dev);
void ClearSerialPortRoots();
} // namespace platform::serial_test
