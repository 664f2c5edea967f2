// Serial devices that come and go (USB adapters unplugged, boards reset or flashed): whether a
// handle's device has hung up, waiting for a device to appear under a port name, and how an open
// failure bears on that.
//
// Contract:
// - HasHungUp(file) is true once a ReadFile or WriteFile on the handle has found that its device
//   went away: the kernel reported a hang-up, or the device failed with EIO, ENXIO or ENODEV. A
//   line error (abort-on-error) is not a hang-up. It stays true; reads and writes on the handle
//   fail from then on. The descriptor this process kept on the device between handles
//   (serial_api.h) is closed the moment the hang-up is seen, without giving back the device's
//   earlier line state; closing the handle lets go of the rest. False for an invalid handle.
// - ClassifyOpenFailure(error) sorts the errno a failed CreateFileA left: Absent (ENOENT, ENODEV,
//   ENXIO: nothing under the name), Settling (EACCES, EBUSY: a node that has just appeared may
//   have these for a few seconds, while udev sets its group or a modem manager probes it), Other
//   (EIO, EHOSTDOWN, ECONNREFUSED, ...: a node that is there but fails). The serial layer's one
//   table of error numbers decides.
// - DeviceArrivalWatch(name) watches for a device node under a CreateFileA name (the seam's
//   mapping included). WaitForDevice(ms) returns true as soon as the name leads to a character
//   device, false when `ms` pass first. It looks when it is made, whenever the folder that holds
//   the name's node changes (and, when the name is a symbolic link, the folder its target lies
//   in), and once a second besides (a folder made later, a change it missed); between those it
//   sleeps in poll(). It opens nothing but its own inotify descriptor. One thread at a time.
//   The same watch without blocking, for a caller's own wait: WaitHandle() is a handle for
//   MsgWaitForMultipleObjects (platform/kernel/multiple_wait.h) that is ready when a watched folder
//   changed; LookIfDue() looks at the name when a change was seen or the slow look is due, and
//   is true when that look found a device (false when no look was due); MsUntilLook() is how
//   long until the slow look is due.
// - DescribeDeviceGone / DescribeDeviceBack put a vanishing and a return in words for standard
//   error, one line each without a line break: "PATH went away; it is opened again when it
//   returns" (or "PATH went away" when it will not be) and "PATH is back". PATH is the device the
//   name stands for (the name itself when it leads to none), outside printable ASCII as \xNN.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel/win_types.h"
#include "platform/serial/serial_types.h"

namespace platform::serial {

bool HasHungUp(HANDLE file);

OpenFailureKind ClassifyOpenFailure(int error);

class DeviceArrivalWatch {
public:
    explicit DeviceArrivalWatch(std::string_view fileName);
    ~DeviceArrivalWatch();
    DeviceArrivalWatch(const DeviceArrivalWatch&) = delete;
    DeviceArrivalWatch& operator=(const DeviceArrivalWatch&) = delete;

    bool WaitForDevice(DWORD timeoutMs);

    HANDLE WaitHandle() const;
    bool LookIfDue();
    DWORD MsUntilLook() const;

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

std::string DescribeDeviceGone(std::string_view fileName, bool reopening);
std::string DescribeDeviceBack(std::string_view fileName);

} // namespace platform::serial
