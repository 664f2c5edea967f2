// Private to the serial wing: which other process has a device open. Programs that take no lock
// (a terminal program, cat, socat) are seen only this way; TIOCEXCL and flock catch the others.
//
// Contract:
// - FindOtherHolder(device) gives the first process, in the order /proc lists them, other than
//   this one, that has the character device `device` open, with its name as /proc/PID/comm gives
//   it; nothing when there is none. Only the processes whose /proc/PID/fd this user may read are
//   seen (for a user, their own).
// - A pseudo-terminal's other end does not count: a process that holds the slave together with
//   that terminal's master is the one that made the pair (socat's pty, a test's pair) and reads
//   the master, not the slave.
// - ExclusiveFlagWithoutHolder(device, ownFd) says whether a refusal for the exclusive flag
//   (TIOCEXCL) on `device` comes from a flag that outlived its program: only a pseudo-terminal's
//   slave keeps the flag after its last close (while its master lives; a real port's goes with
//   its last close), so true only for one of those that no process holds open, this one included
//   (apart from its descriptor `ownFd`, -1 for none), nor another process that FindOtherHolder
//   sees.
// - It opens no device: it reads /proc's directories, fd links (stat) and fdinfo files only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::serial {

struct DeviceHolder {
    pid_t pid = 0;
    std::string name; // /proc/PID/comm, without its line break
};

std::optional<DeviceHolder> FindOtherHolder(dev_t device);
bool ExclusiveFlagWithoutHolder(dev_t device, int ownFd);

} // namespace platform::serial
