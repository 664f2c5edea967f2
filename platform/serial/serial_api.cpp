// The desktop API's serial calls: argument checks, then the handle's SerialDevice.
#include "platform/serial/serial_api.h"

#include <cerrno>
#include <memory>

#include "platform/serial/internal/serial_device.h"
#include "platform/serial/internal/serial_line_keeper.h"

namespace {

constexpr DWORD kOverlappedFlag = 0x40000000; // FILE_FLAG_OVERLAPPED, not supported

// The two values that stand for no handle are screened first because the virtual call below
// dereferences the handle. Any other kind of object gives a null SerialDevice, so both cases end
// in EBADF. The pointer is borrowed: the handle still owns the device.
platform::serial::SerialDevice* AsSerial(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return nullptr;
    }
    platform::serial::SerialDevice* device = handle->AsSerialDevice();
    if (device == nullptr)
        errno = EBADF;
    return device;
}

} // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD, DWORD, void*, DWORD creationDisposition, DWORD flagsAndAttributes,
                   HANDLE templateFile)
{
    // Refused before OpenTerminal runs, so a call with bad arguments never reaches AboutToOpen and
    // gives back no kept line.
    if (fileName == nullptr || creationDisposition != OPEN_EXISTING ||
        (flagsAndAttributes & kOverlappedFlag) || templateFile != nullptr) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<platform::serial::SerialDevice> device =
        platform::serial::SerialDevice::OpenTerminal(fileName);
    // From here the handle owns the device, and destroying it is what unregisters it from the
    // keeper and drops the lock. On failure errno is still the one OpenTerminal left.
    return device ? device.release() : INVALID_HANDLE_VALUE;
}

BOOL GetCommState(HANDLE file, DCB* dcb)
{
    platform::serial::SerialDevice* device = AsSerial(file);
    if (device == nullptr || dcb == nullptr)
        return FALSE;
    return device->GetState(dcb) ? TRUE : FALSE;
}

BOOL SetCommState(HANDLE file, DCB* dcb)
{
    platform::serial::SerialDevice* device = AsSerial(file);
    if (device == nullptr || dcb == nullptr)
        return FALSE;
    return device->SetState(*dcb) ? TRUE : FALSE;
}

BOOL GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts)
{
    platform::serial::SerialDevice* device = AsSerial(file);
    if (device == nullptr || timeouts == nullptr)
        return FALSE;
    *timeouts = device->timeouts();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts)
{
    platform::serial::SerialDevice* device = AsSerial(file);
    if (device == nullptr || timeouts == nullptr)
        return FALSE;
    // Reads and writes work out their deadline from these values when they start: multiplier 2,
    // constant 50 and 10 bytes give 2 * 10 + 50 = 70 ms.
    device->SetTimeouts(*timeouts);
    return TRUE;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped)
{
    platform::serial::SerialDevice* device = AsSerial(file);
    // A null buffer passes only with a count of 0, where there is nothing to copy.
    if (device == nullptr || bytesRead == nullptr || overlapped != nullptr ||
        (buffer == nullptr && bytesToRead != 0)) {
        // The count is cleared on refusal too, so a caller that looks only at it finds no bytes.
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return FALSE;
    }
    return device->Read(buffer, bytesToRead, bytesRead) ? TRUE : FALSE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped)
{
    platform::serial::SerialDevice* device = AsSerial(file);
    // With a count of 0 the write loop never runs: the call succeeds with 0 written unless the
    // device has already failed.
    if (device == nullptr || bytesWritten == nullptr || overlapped != nullptr ||
        (buffer == nullptr && bytesToWrite != 0)) {
        if (bytesWritten != nullptr)
            *bytesWritten = 0;
        return FALSE;
    }
    return device->Write(buffer, bytesToWrite, bytesWritten) ? TRUE : FALSE;
}

BOOL EscapeCommFunction(HANDLE file, DWORD function)
{
    platform::serial::SerialDevice* device = AsSerial(file);
    if (device == nullptr)
        return FALSE;
    return device->Escape(function) ? TRUE : FALSE;
}

void platform::serial::ReleaseKeptLines()
{
    // No device matches nullptr, so none is spared as the one about to be opened.
    AboutToOpen(nullptr);
}
