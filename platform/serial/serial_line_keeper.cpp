// Line states kept between handles and given back once.
#include "platform/serial/internal/serial_line_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/serial/internal/termios2_linux.h"

namespace platform::serial {
namespace {

struct KeptDevice {
    DeviceIdentity device;
    int fd = -1; // the keeper's own descriptor on the device
    termios2::Snapshot original{};
    int handles = 0;
    std::optional<ReadAhead> input; // left by the last handle
    bool vanished = false;          // hung up: fd closed, nothing to give back
};

struct Keeper {
    std::mutex mutex;
    std::vector<KeptDevice> devices;
    // The device of the latest open, or nothing when that name led to no device.
    std::optional<DeviceIdentity> wanted;
};

Keeper& TheKeeper()
{
    // Leaked: a late listen worker may close its handle after the exit handlers have run.
    static auto* keeper = new Keeper;
    return *keeper;
}

void GiveBack(const KeptDevice& kept)
{
    if (kept.vanished)
        return;
    // A device that has gone refuses this; there is nothing left to give back then.
    termios2::Restore(kept.fd, kept.original);
    close(kept.fd);
}

std::vector<KeptDevice>::iterator Find(Keeper& keeper, const DeviceIdentity& device)
{
    return std::find_if(keeper.devices.begin(), keeper.devices.end(),
                        [&](const KeptDevice& kept) { return kept.device == device && !kept.vanished; });
}

void GiveBackAtExit()
{
    GiveBackAllLineStates();
}

} // namespace

void AboutToOpen(const DeviceIdentity* device)
{
    const int error = errno;
    Keeper& keeper = TheKeeper();
    {
        std::lock_guard lock(keeper.mutex);
        keeper.wanted = device != nullptr ? std::optional(*device) : std::nullopt;
        std::erase_if(keeper.devices, [&](const KeptDevice& kept) {
            if (kept.handles > 0 || (kept.device == keeper.wanted && !kept.vanished))
                return false;
            GiveBack(kept);
            return true;
        });
    }
    errno = error;
}

std::optional<HeldDevice> HoldDevice(int fd, const DeviceIdentity& device)
{
    Keeper& keeper = TheKeeper();
    {
        std::lock_guard lock(keeper.mutex);
        auto it = Find(keeper, device);
        if (it != keeper.devices.end()) {
            ++it->handles;
            HeldDevice held{true, it->input ? std::move(*it->input) : ReadAhead::Make()};
            it->input.reset();
            return held;
        }
        KeptDevice kept;
        kept.device = device;
        if (!termios2::Save(fd, &kept.original))
            return std::nullopt;
        kept.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept.fd < 0)
            return std::nullopt;
        kept.handles = 1;
        keeper.devices.push_back(std::move(kept));
    }
    // Every way out of the process that runs exit handlers gives the lines back.
    static const bool atExit = std::atexit(&GiveBackAtExit) == 0;
    (void)atExit;
    return HeldDevice{false, ReadAhead::Make()};
}

void ReleaseDevice(const DeviceIdentity& device, ReadAhead input)
{
    Keeper& keeper = TheKeeper();
    std::lock_guard lock(keeper.mutex);
    auto it = std::find_if(keeper.devices.begin(), keeper.devices.end(),
                           [&](const KeptDevice& kept) { return kept.device == device; });
    if (it == keeper.devices.end())
        return; // given back already (the process is exiting)
    if (--it->handles > 0)
        return;
    if (keeper.wanted == device && !it->vanished) {
        it->input = std::move(input);
        return;
    }
    GiveBack(*it);
    keeper.devices.erase(it);
}

void ForgetVanishedDevice(const DeviceIdentity& device)
{
    Keeper& keeper = TheKeeper();
    std::lock_guard lock(keeper.mutex);
    auto it = Find(keeper, device);
    if (it == keeper.devices.end())
        return;
    close(it->fd);
    it->fd = -1;
    it->vanished = true;
    it->input.reset();
}

void GiveBackAllLineStates()
{
    Keeper& keeper = TheKeeper();
    std::lock_guard lock(keeper.mutex);
    for (const KeptDevice& kept : keeper.devices)
        GiveBack(kept);
    keeper.devices.clear();
}

} // namespace platform::serial
