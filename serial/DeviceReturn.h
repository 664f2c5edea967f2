// The worker's port when its device goes away: let go of at once, and, with auto-reconnect on,
// opened again by itself when a device appears under the same name. Nothing here waits: the
// worker's loop waits on WaitHandle() with its other sources (serial/ListenThread.h).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "platform/kernel/win_types.h"
#include "platform/serial/serial_presence.h"
#include "serial/PortSetUp.h"

class CSerialCom;
struct ListenWorkerStart;

// Closes the port of a device that hung up, with no box, and says so in one line on standard
// error.
void LetGoOfVanishedPort(CSerialCom& port, const ListenWorkerStart& start);

class CDeviceReturn {
public:
    enum class Try { Opened, Absent, Failed };

    explicit CDeviceReturn(const ListenWorkerStart& start) : m_start(start) {}

    // Watches the snapshot's name from now on (a no-op while watching already).
    void StartWatching();
    // Lets go of the watch and what was learnt about the failures (the device opened, or the
    // auto-reconnect tick was taken off).
    void StopWatching();
    // Ready when the node's folder changed; valid while watching.
    HANDLE WaitHandle() const;

    // Away: looks if a change was seen or the slow look is due; true when a device is there.
    bool DeviceThere();
    // Away: how long until the slow look.
    DWORD MsUntilLook() const;
    // Settling: how long until the next try: 50 ms apart for 5 s after the node appeared, then a
    // second. ReadFolderChanges takes a change the watch reported (the try then comes at once).
    DWORD MsUntilRetry() const;
    void ReadFolderChanges();

    // Sets the device up as the worker's start does, quietly: no box; the first failure of each
    // kind (set-up step and error) writes one line on standard error. Opened also writes "is back".
    Try TryOpen(CSerialCom& port);
    // What the last TryOpen that did not open ran into.
    const SetUpFailure& LastFailure() const { return m_lastFailure; }

private:
    using Clock = std::chrono::steady_clock;

    const ListenWorkerStart& m_start;
    std::unique_ptr<platform::serial::DeviceArrivalWatch> m_watch;
    // When the node was first found there but could not be opened, and when it was last tried.
    std::optional<Clock::time_point> m_appearedAt;
    Clock::time_point m_lastTry{};
    // The kinds of failure reported on standard error so far: (set-up step, errno).
    std::set<std::pair<int, int>> m_reported;
    SetUpFailure m_lastFailure;
};
