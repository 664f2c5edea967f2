// StartSettings: the line settings the main dialog starts with, before its first worker opens the
// port. The defaults are the dialog's own; the command line may replace any of them.
#pragma once

#include "framework/strings/cstring.h"

struct StartSettings {
    CString port = "com1";
    CString baud = "9600";
    CString dataBits = "8";
    // Positions in the stop-bits list (One, One5, Two) and the parity list (None, Odd, Even,
    // Mark, Space): the codes handed to the port.
    int stopBits = 0;
    int parity = 0;
};
