// A device that comes and goes under one name, as udev makes it: a folder of the test's own in
// which a link to a pseudo-terminal is renamed into place ("plugged") and removed ("unplugged"),
// and the look through /proc/self/fd that tells whether this process still holds a device.
#pragma once

#include <sys/types.h>

#include <string>

namespace tarvelo_test {

// Descriptors of this process open on the character device `device` (from /proc/self/fd).
int DescriptorsOn(dev_t device);
inline bool ProcessHolds(dev_t device)
{
    return DescriptorsOn(device) > 0;
}
// The device number of the character device at `path`, or 0 when there is none.
dev_t DeviceNumber(const std::string& path);
// A link to `target` made beside `path` and renamed to it in one step, as udev makes a node; true
// on success.
bool PlaceLink(const std::string& target, const std::string& path);

class DeviceFolder {
public:
    // A fresh folder under /tmp; the link's name in it is `linkName`.
    explicit DeviceFolder(const std::string& linkName = "ttyUSB0");
    ~DeviceFolder();
    DeviceFolder(const DeviceFolder&) = delete;
    DeviceFolder& operator=(const DeviceFolder&) = delete;

    bool ok() const { return !m_folder.empty(); }
    const std::string& folder() const { return m_folder; }
    std::string LinkPath() const { return m_folder + "/" + m_linkName; }
    // A link to `target` made beside the name and renamed to it in one step; true on success.
    bool Place(const std::string& target) const;
    // The name goes.
    void Remove() const;

private:
    std::string m_folder;
    std::string m_linkName;
};

} // namespace tarvelo_test
