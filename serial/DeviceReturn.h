// The worker's port when its device goes away: let go of at once, and, with auto-reconnect on,
// opened again by itself when a device appears under the same name.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/kernel/win_types.h"
#include "platform/serial/serial_presence.h"

class CSerialCom;
struct ListenWorkerStart;

// Closes the port of a device that hung up, with no box, and says so in one line on standard
// error.
void LetGoOfVanishedPort(CSerialCom& port, const ListenWorkerStart& start);

class CDeviceReturn {
public:
    explicit CDeviceReturn(ListenWorkerStart& start) : m_start(start) {}

    // One pass of the worker while its port is closed; takes at most about one read time-out.
    // With auto-reconnect on: waits for a device under the snapshot's name and sets it up as the
    // worker's start does, quietly; right after the device appears, permission denied and
    // held-by-another-program are tried again for a while. False when the device came back but
    // cannot be used: the design's message has been shown, and the worker ends.
    bool Pass(CSerialCom& port);

private:
    // Waits up to `ms` for the stop signal, which stays raised for the worker's own test.
    bool StopRaisedWithin(DWORD ms);

    ListenWorkerStart& m_start;
    std::unique_ptr<platform::serial::DeviceArrivalWatch> m_watch;
    // When the device last appeared, while its open is being tried again.
    std::optional<std::chrono::steady_clock::time_point> m_appearedAt;
};
