/*
 * Closes a handle by deleting its object through the virtual destructor.
 */
#include "platform/kernel/kernel_object.h"

BOOL CloseHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return FALSE;
    delete handle;
    return TRUE;
}
