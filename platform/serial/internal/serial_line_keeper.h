// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// The terminal devices this process holds, from its first open of each until the line state it
// found there is given back.
//
// Every settings change closes the port and opens it again. Between two handles of this process
// on one device the line stays as the last handle left it (raw, no echo, no canonical processing,
// the same PARMRK marking), so nothing the far end sends in between is echoed back, altered or
// decoded differently, and what a handle read ahead waits for the next one, which reads on
// exactly as the last one would have. The keeper holds a descriptor of its own on each device it
// keeps, so that a real port's driver goes on receiving between handles as a pseudo-terminal does.
//
// The line state a device had before this process first opened it is given back once:
// - when an open of another device, or of a name that leads to no device, is about to be tried
//   and no handle of ours holds it;
// - when the last handle of ours on it closes after such an open;
// - when the process exits (std::exit, a return from main), whatever handles are still open then
//   (a listen worker that outlived its stop wait).
// A device that has vanished meanwhile is skipped quietly, and one that a handle has seen hang up
// is let go at once (ForgetVanishedDevice): a kernel cannot reuse a device's name while any
// descriptor on it is open.
//
// Internal to the serial handles (serial_device.cpp). All calls are thread-safe.
#pragma once

#include <optional>

#include "platform/serial/serial_device_names.h"
#include "platform/serial/internal/serial_read_ahead.h"

namespace platform::serial {

// The device an open is about to be tried for, or nullptr when the name leads to none: gives
// back every device that no handle holds, other than that one. Leaves errno as it was.
void AboutToOpen(const DeviceIdentity* device);

struct HeldDevice {
    // The line is as the last handle of ours on the device left it; false for a first open, whose
    // line state has just been saved.
    bool kept = false;
    // What the last handle left unread (kept), or an empty read-ahead.
    ReadAhead input;
};

// Registers a handle that has just opened and locked `fd` on `device`, before it changes
// anything. Nothing when the line state of a first open cannot be saved (errno set).
std::optional<HeldDevice> HoldDevice(int fd, const DeviceIdentity& device);

// Unregisters a handle whose descriptor is about to close, keeping `input` for the next handle.
// The last handle on a device that is no longer the one being opened gives its line state back.
void ReleaseDevice(const DeviceIdentity& device, ReadAhead input);

// The device hung up under a handle of ours: the keeper's own descriptor on it closes now, without
// giving its line state back (there is nothing left to give it back to), and the device is
// forgotten once its handles have closed.
void ForgetVanishedDevice(const DeviceIdentity& device);

// Gives back every kept device's line state now, handles or not, and forgets them all: what the
// process's exit does.
void GiveBackAllLineStates();

} // namespace platform::serial
