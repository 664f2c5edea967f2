// Devices that come and go: hang-ups, open failures, and the watch for a name's device.
#include "platform/serial/serial_presence.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/kernel/multiple_wait.h"
#include "platform/serial/internal/serial_printable.h"
#include "platform/serial/internal/serial_device.h"
#include "platform/serial/internal/serial_io_errors.h"
#include "platform/serial/serial_device_names.h"

namespace platform::serial {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// The slow look that covers what the folder watch cannot see (a folder made later, such as
// /dev/serial/by-id with the first adapter, or a watch the system refused).
constexpr Milliseconds kFallbackLook{1000};

constexpr std::uint32_t kFolderChanges = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsCharacterDevice(const std::string& path)
{
    struct stat node {};
    return stat(path.c_str(), &node) == 0 && S_ISCHR(node.st_mode);
}

std::string PathForWords(std::string_view fileName)
{
    const std::optional<std::string> path = ResolveDeviceName(fileName);
    return PrintableText(path ? *path : std::string(fileName));
}

} // namespace

OpenFailureKind ClassifyOpenFailure(int error)
{
    return MeaningOf(error).open;
}

bool HasHungUp(HANDLE file)
{
    if (file == nullptr || file == INVALID_HANDLE_VALUE)
        return false;
    const SerialDevice* device = file->AsSerialDevice();
    return device != nullptr && device->HasHungUp();
}

struct DeviceArrivalWatch::Watch {
    // The watch as a wait sees it: ready when the folders changed; taking it reads the changes away.
    class Handle final : public KernelObject {
    public:
        explicit Handle(Watch& watch) : m_watch(watch) {}
        bool GetWaitEntry(Readiness readiness, WaitEntry* entry) override
        {
            if (readiness != Readiness::Input)
                return false;
            entry->fd = m_watch.inotify;
            entry->events = POLLIN;
            entry->readyNow = m_watch.lookDue;
            return true;
        }
        bool ConsumeReady(Readiness, short) override
        {
            if (m_watch.DrainEvents())
                m_watch.lookDue = true;
            return m_watch.lookDue;
        }

    private:
        Watch& m_watch;
    };

    Handle handle{*this};
    std::optional<std::string> path;
    int inotify = -1;
    std::set<std::string> folders; // watched already
    bool lookDue = true;
    Clock::time_point lastLook{};

    // Watches the node's folder, and the folder of a link's target; a folder that is not there yet
    // is tried again at the next slow look.
    void WatchFolders()
    {
        if (inotify < 0 || !path)
            return;
        std::vector<std::string> wanted{FolderOf(*path)};
        char target[4096];
        const ssize_t length = readlink(path->c_str(), target, sizeof target - 1);
        if (length > 0) {
            std::string linked(target, static_cast<std::size_t>(length));
            if (linked[0] != '/')
                linked = FolderOf(*path) + "/" + linked;
            wanted.push_back(FolderOf(linked));
        }
        for (const std::string& folder : wanted) {
            if (folders.count(folder) == 0 && inotify_add_watch(inotify, folder.c_str(), kFolderChanges) >= 0)
                folders.insert(folder);
        }
    }

    bool Look()
    {
        lookDue = false;
        lastLook = Clock::now();
        WatchFolders();
        return path && IsCharacterDevice(*path);
    }

    // Reads away the pending events; whether there were any.
    bool DrainEvents()
    {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (inotify >= 0 && read(inotify, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }
};

DeviceArrivalWatch::DeviceArrivalWatch(std::string_view fileName) : m_watch(std::make_unique<Watch>())
{
    m_watch->path = ResolveDeviceName(fileName);
    m_watch->inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watched before the first look, so that a node appearing in between is not missed.
    m_watch->WatchFolders();
}

DeviceArrivalWatch::~DeviceArrivalWatch()
{
    if (m_watch->inotify >= 0)
        close(m_watch->inotify);
}

bool DeviceArrivalWatch::WaitForDevice(DWORD timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + Milliseconds(timeoutMs);
    for (;;) {
        if (LookIfDue())
            return true;
        const auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        HANDLE handle = WaitHandle();
        MsgWaitForMultipleObjects(1, &handle, FALSE,
                                  std::min<DWORD>(static_cast<DWORD>(left), std::max<DWORD>(1, MsUntilLook())), 0);
    }
}

HANDLE DeviceArrivalWatch::WaitHandle() const
{
    return &m_watch->handle;
}

bool DeviceArrivalWatch::LookIfDue()
{
    Watch& watch = *m_watch;
    if (watch.DrainEvents())
        watch.lookDue = true;
    if (!watch.lookDue && Clock::now() - watch.lastLook < kFallbackLook)
        return false;
    return watch.Look();
}

DWORD DeviceArrivalWatch::MsUntilLook() const
{
    const auto left = std::chrono::ceil<Milliseconds>(m_watch->lastLook + kFallbackLook - Clock::now()).count();
    return m_watch->lookDue ? 0 : static_cast<DWORD>(std::max<std::int64_t>(0, left));
}

std::string DescribeDeviceGone(std::string_view fileName, bool reopening)
{
    std::string line = PathForWords(fileName) + " went away";
    if (reopening)
        line += "; it is opened again when it returns";
    return line;
}

std::string DescribeDeviceBack(std::string_view fileName)
{
    return PathForWords(fileName) + " is back";
}

} // namespace platform::serial
